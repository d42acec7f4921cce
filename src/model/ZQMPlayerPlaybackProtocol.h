#pragma once
// What the preview player asks of an item it plays: the leading arguments of the player program
// for this item, and any commands to send it after the item changed.

#include <QtCore/QStringList>

class ZQMPlayerPlaybackProtocol {
public:
    virtual ~ZQMPlayerPlaybackProtocol() = default;

    // The item's path (or address) followed by the player options that select its tracks.
    virtual QStringList ZQMPlayerPlaybackParameters() const = 0;
    // Extra commands for a running player; empty when there are none.
    virtual QStringList ZQMPlayerPlaybackRequestNewUpdateCommands() const = 0;
};
