#pragma once

#include <fcntl.h>
#include <unistd.h>

extern "C" void __sanitizer_set_report_fd (void* fd) __attribute__ ((weak));

namespace brisquel::host
{

/** Sends what is written to the standard error file descriptor to /dev/null while it lives.
    Some decoders that libsndfile loads (libmpg123) print a note for every damaged frame
    straight to standard error, where kelo-host promises one line per problem. A sanitizer's
    report, when there is a sanitizer, still reaches the real standard error.
    Not for use while other threads write to standard error.
*/
class StandardErrorSilencer
{
public:
    StandardErrorSilencer()
    {
        const auto nothing = open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved < 0 || nothing < 0 || dup2 (nothing, STDERR_FILENO) < 0)
            restore();
        else
            reportSanitizerFindingsTo (saved);
        if (nothing >= 0)
            close (nothing);
    }

    ~StandardErrorSilencer() { restore(); }

    StandardErrorSilencer (const StandardErrorSilencer&) = delete;
    StandardErrorSilencer& operator= (const StandardErrorSilencer&) = delete;

private:
    static void reportSanitizerFindingsTo (long fd)
    {
        if (__sanitizer_set_report_fd != nullptr)
            __sanitizer_set_report_fd (reinterpret_cast<void*> (fd));
    }

    void restore()
    {
        if (saved < 0)
            return;
        dup2 (saved, STDERR_FILENO);
        close (saved);
        saved = -1;
        reportSanitizerFindingsTo (STDERR_FILENO);
    }

    int saved = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
};

} // namespace brisquel::host
