#pragma once
// What the profile chooser tells its owner (the profile settings sheet) when the user ends it with
// Done: the chosen profile. The chooser does not own its delegate.

#include <memory>

class KWProfile;

class ZQProfileDelegate {
public:
    virtual ~ZQProfileDelegate() = default;
    // Sent after Done, once the sheet has closed, with the selected profile (never null). The
    // profile belongs to the chooser's list: keep a copy.
    virtual void medioProfileDidChooseAndExit(const std::shared_ptr<KWProfile> &profile) = 0;
};
