/*
 * Maps a failed system call to a failure kind by its errno; every errno not listed becomes failed,
 * and each kind keeps the error's text.
 */
#include "suite/RepolinkManager/local_dms/store_error.h"

#include <cerrno>

namespace local_dms {

store_error from_sys(const platform::sys_error& error) {
    switch (error.code) {
        case ENOENT:
        case ENOTDIR:
            return {failure_kind::not_found, error.text()};
        case EACCES:
        case EPERM:
        case EROFS:
            return {failure_kind::access_denied, error.text()};
        case ENOSPC:
        case EDQUOT:
            return {failure_kind::no_space, error.text()};
        case ENAMETOOLONG:
            return {failure_kind::name_too_long, error.text()};
        // EUCLEAN is what a file system reports for its damaged structures.
        case EUCLEAN:
            return {failure_kind::corrupt, error.text()};
        default:
            return {failure_kind::failed, error.text()};
    }
}

}  // namespace local_dms
