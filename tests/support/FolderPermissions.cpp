/*
 * Drops the capabilities that bypass file permission checks from the calling thread's effective
 * set using raw capget and capset, and restores the saved effective sets when destroyed.
 */
#include "FolderPermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::test
{

namespace
{
// Version 3 uses two 32-bit data words, and pid 0 means the calling thread.
bool capabilities (bool set, __user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return ::syscall (set ? SYS_capset : SYS_capget, &header, data) == 0;
}
} // namespace

ScopedPermissionChecks::ScopedPermissionChecks()
{
    __user_cap_data_struct data[2] = {};

    if (! capabilities (false, data))
        return;

    saved[0] = data[0].effective;
    saved[1] = data[1].effective;
    // All three capability numbers are below 32, so only the first word changes.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    changed = capabilities (true, data);
}

ScopedPermissionChecks::~ScopedPermissionChecks()
{
    __user_cap_data_struct data[2] = {};

    // Restores only if the constructor's capset succeeded. The permitted and inheritable sets are
    // written back as read.
    if (! changed || ! capabilities (false, data))
        return;

    data[0].effective = saved[0];
    data[1].effective = saved[1];
    capabilities (true, data);
}

} // namespace vl::test
