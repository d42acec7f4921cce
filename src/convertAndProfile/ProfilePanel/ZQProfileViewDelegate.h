#pragma once
// What the profile preview list asks of the object that fills it.

class ZQProfilePreviewCell;

class ZQProfileViewDelegate {
public:
    virtual ~ZQProfileViewDelegate() = default;
    virtual int profilesCounts() = 0;
    // A new row for the index; the list takes ownership.
    virtual ZQProfilePreviewCell *dataCellForIndex(int index) = 0;
    virtual void dataCellSelectedAtIndex(int index) = 0;
};
