#pragma once

class print_job;

// The one road by which a person's Cancel ends conversions, whatever
// started them: every print_job running in this process is cancelled (its
// process group killed), and conversions that would start afterwards are
// refused until allow_conversions(). Safe from any thread.

// Cancels the running conversions and refuses new ones.
void cancel_conversions();

// Whether cancel_conversions() came and allow_conversions() did not since.
bool conversions_cancelled();

// Lets conversions start again, for a program that goes on after a cancel.
void allow_conversions();

// Held while `job` runs, so that cancel_conversions() reaches it. A cancel
// that came before it was made cancels the job at once.
class running_conversion {
public:
    explicit running_conversion(print_job& job);
    ~running_conversion();

    running_conversion(const running_conversion&) = delete;
    running_conversion& operator=(const running_conversion&) = delete;

private:
    print_job& job_;
};
