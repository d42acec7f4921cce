/* The online-video plug-in's interface: the records it returns and the entry points the program
 * looks up by name in Contents/fws/onlinevideo.so. Plain C, shared by the program, our plug-in
 * and the test plug-in.
 *
 * Record structure version 101, laid out for 64-bit programs: the fields in the order below, with
 * their natural sizes and alignment (8-byte pointers and doubles on 8-byte boundaries, no packing);
 * the offsets and sizes are checked below. Strings are NUL-terminated inside their fields; a
 * reader still never reads past a field. The records belong to the plug-in: the program only
 * reads them and hands the info record back through free_online_video_info_20120922. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KW_ONLINE_VIDEO_STRUCT_VERSION 101
/* Status: the plug-in cannot analyse the page and a newer plug-in is needed. */
#define KW_ONLINE_VIDEO_STATUS_NEEDS_NEWER 3
/* The program reads at most this many streams of a record; a plug-in need not describe more. */
#define KW_ONLINE_VIDEO_MAX_STREAMS 256
/* The largest stream size believed, in bytes (1 TiB). A larger, infinite or non-numeric size a
 * server announces is a bogus one: the size is unknown (0). */
#define KW_ONLINE_VIDEO_MAX_STREAM_SIZE 1099511627776.0

/* Why the page itself could not be read (GetLastFailure). */
#define KW_ONLINE_VIDEO_FAILURE_NONE 0        /* the page was read, or the reason is not known */
#define KW_ONLINE_VIDEO_FAILURE_NOT_FOUND 1   /* the server answered 404 or 410 */
#define KW_ONLINE_VIDEO_FAILURE_NO_ANSWER 2   /* no connection, or no answer before the deadline */
#define KW_ONLINE_VIDEO_FAILURE_NO_HOST 3     /* the host name is not known */
#define KW_ONLINE_VIDEO_FAILURE_HTTP_ERROR 4  /* another status than success; the status tells which */
#define KW_ONLINE_VIDEO_FAILURE_TOO_LARGE 5   /* the page is larger than the plug-in reads */
#define KW_ONLINE_VIDEO_FAILURE_OTHER 6       /* anything else: a redirect elsewhere, TLS, a refused address */

typedef struct online_video_stream {
    double size;              /* bytes */
    char codec[32];           /* "h264", "aac", "vp9"... */
    char container[32];       /* "mp4", "webm", "flv", "3gp"... */
    char quality[32];         /* "audio", or the picture height as decimal digits */
    uint32_t url_count;
    char **urls;              /* url_count addresses; a video split into parts has one per part */
} online_video_stream;

typedef struct online_video_info {
    char cover1[256];         /* first cover picture address */
    char cover2[256];         /* second cover picture address */
    int32_t duration;         /* whole seconds */
    char title[256];          /* UTF-8 */
    uint32_t stream_count;
    online_video_stream **streams;
    int32_t status;           /* 3: a newer plug-in is needed; anything else: valid */
} online_video_info;

#ifdef __cplusplus
static_assert(sizeof(void *) == 8, "the records are laid out for 64-bit pointers");
static_assert(offsetof(online_video_stream, size) == 0);
static_assert(offsetof(online_video_stream, codec) == 8);
static_assert(offsetof(online_video_stream, container) == 40);
static_assert(offsetof(online_video_stream, quality) == 72);
static_assert(offsetof(online_video_stream, url_count) == 104);
static_assert(offsetof(online_video_stream, urls) == 112);
static_assert(sizeof(online_video_stream) == 120);
static_assert(offsetof(online_video_info, cover1) == 0);
static_assert(offsetof(online_video_info, cover2) == 256);
static_assert(offsetof(online_video_info, duration) == 512);
static_assert(offsetof(online_video_info, title) == 516);
static_assert(offsetof(online_video_info, stream_count) == 772);
static_assert(offsetof(online_video_info, streams) == 776);
static_assert(offsetof(online_video_info, status) == 784);
static_assert(sizeof(online_video_info) == 792);
#else
_Static_assert(sizeof(void *) == 8, "the records are laid out for 64-bit pointers");
_Static_assert(offsetof(online_video_stream, urls) == 112, "stream layout");
_Static_assert(sizeof(online_video_stream) == 120, "stream layout");
_Static_assert(offsetof(online_video_info, status) == 784, "info layout");
_Static_assert(sizeof(online_video_info) == 792, "info layout");
#endif

/* Entry points, in the order the program calls them. SetProxy, SetCancelFlag, GetLastFailure
 * and GetStructVersion are optional; the others are required.
 * SetCancelFlag hands over the flag of the analysis that the calling thread runs next (called,
 * like SetProxy, on that thread before get_online_video_info_20120922): once the program sets it
 * to nonzero (an atomic store), the plug-in stops between requests and returns what it has. The
 * flag outlives the analysis.
 * GetLastFailure, called on the same thread after get_online_video_info_20120922 returned NULL,
 * tells why the page could not be read (a KW_ONLINE_VIDEO_FAILURE_ value) and stores the HTTP
 * status the server answered with in *httpStatus (0 when it gave none; httpStatus may be NULL). */
typedef const char *(*KWOnlineVideoGetVersionFn)(void);
typedef unsigned char (*KWOnlineVideoInitializeFn)(void);
typedef void (*KWOnlineVideoSetProxyFn)(const char *hostColonPort);
typedef void (*KWOnlineVideoSetCancelFlagFn)(const int32_t *flag);
typedef online_video_info *(*KWOnlineVideoGetInfoFn)(const char *pageAddress);
typedef void (*KWOnlineVideoFreeInfoFn)(online_video_info *info);
typedef void (*KWOnlineVideoUninstallFn)(void);
typedef int32_t (*KWOnlineVideoGetLastFailureFn)(int32_t *httpStatus);
typedef int32_t (*KWOnlineVideoGetStructVersionFn)(void);

#ifdef __cplusplus
}
#endif
