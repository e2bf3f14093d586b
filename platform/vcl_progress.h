#pragma once

// A long job: work that may take more than half a second, such as making
// thousands of curves. The pointer shows it is busy at once; once a second
// has passed and much is still to do, a modal dialog shows how far it got,
// with a Cancel button. Between its steps the job lets that dialog repaint
// and take a click, and nothing else: input to the program's other windows
// is dropped, closing them is refused, and timers, a termination signal and
// a change of a window's size wait until the job has ended. A job that
// ends within the second shows no dialog and lets no message through.

#include <memory>
#include <string>

class TLongJob {
public:
    // Starts a job of Steps steps. Caption is the dialog's title, Text the
    // line above its progress bar.
    TLongJob(const std::string& Caption, const std::string& Text, long long Steps);
    // Ends the job whichever way it ends, by an exception too: the dialog
    // goes and the pointer is as it was before.
    ~TLongJob();
    TLongJob(const TLongJob&) = delete;
    TLongJob& operator=(const TLongJob&) = delete;

    // Says that Done of the steps are done. Cheap enough to call for every
    // step: the clock is read only every few steps. False once the user
    // has cancelled the job, which should then put back what it did.
    bool Step(long long Done)
    {
        if (Done < FNextLook)
            return !FCancelled;
        return Look(Done);
    }
    bool Cancelled() const { return FCancelled; }
    // From here on the job can no longer be cancelled (it is putting its
    // result in place): the Cancel button is disabled and later steps are
    // only shown.
    void Committed();

    struct Impl;

private:
    bool Look(long long Done);
    long long FNextLook = 0;
    bool FCancelled = false;
    std::unique_ptr<Impl> FImpl;
};
