#pragma once
// Predicates on a media item's container format and video codecs. The container format is the
// file item's probed format compared upper-cased. Where a predicate asks for exactly a file item,
// a file group and every other kind of item give false; the others accept any file item (a file
// group included) and give false for items that are no file item.

class ZQBasicMediaNode;

bool KWIsTransportStreamNode(const ZQBasicMediaNode *item);   // "BDAV" or "MPEG-TS"; exactly a file item
bool KWIsMatroskaNode(const ZQBasicMediaNode *item);          // "MATROSKA"; exactly a file item
bool KWIsWebMNode(const ZQBasicMediaNode *item);              // "WEBM"; exactly a file item
bool KWIsProgramStreamNode(const ZQBasicMediaNode *item);     // "MPEG-PS"; exactly a file item
bool KWIsRealMediaNode(const ZQBasicMediaNode *item);         // "REALMEDIA"; exactly a file item
// Streams are addressed by stream id, except in Matroska, WebM and program streams (by index).
bool KWUsesStreamIDMapping(const ZQBasicMediaNode *item);
bool KWIsAVINode(const ZQBasicMediaNode *item);               // "AVI"
// Some video track's codec tag, lower-cased, is "drmi": a protected track that cannot be decoded.
bool KWHasProtectedVideoTrack(const ZQBasicMediaNode *item);
bool KWHasNoProtectedVideoTrack(const ZQBasicMediaNode *item);
// Some video track's codec, lower-cased, is "2vuy"; exactly a file item.
bool KWHas2vuyVideoTrack(const ZQBasicMediaNode *item);
// Some video track's codec tag, lower-cased, is "icod".
bool KWHasIcodVideoTrack(const ZQBasicMediaNode *item);
// Some video track's codec, upper-cased, is "G2M4"; exactly a file item.
bool KWHasG2M4VideoTrack(const ZQBasicMediaNode *item);
