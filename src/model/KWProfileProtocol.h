#pragma once
// The profile of an item as the profile sheets and Apply to All see it, alike for file items,
// file groups and DVD items.

#include <memory>

class KWProfile;

// audioChannelOfSelectTrack() when no audio track is chosen: no limit on the channels offered.
inline constexpr int kKWUnlimitedAudioChannels = 100;

class KWProfileProtocol {
public:
    virtual ~KWProfileProtocol() = default;

    // Channel count of the chosen audio track (kKWUnlimitedAudioChannels without one); the
    // settings sheet offers no more channels than this.
    virtual int audioChannelOfSelectTrack() const = 0;
    virtual std::shared_ptr<KWProfile> curProfileOfSelectTrack() const = 0;
    // Stores a copy of the profile.
    virtual void setCurProfileOfSelectTrack(const std::shared_ptr<KWProfile> &profile) = 0;
};
