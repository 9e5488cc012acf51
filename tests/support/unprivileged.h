// Tests whose checks rest on permission bits, which do not bind root: run
// as root, such a test runs again as an unprivileged user and takes that
// run's result.
//
//   TEST_F(FileCmd, ReadOnlyFileIsNotReplaced) {
//     RUN_UNPRIVILEGED();        // first, before the test makes its files
//     put(dir / "f", "old\n");
//     chmod((dir / "f").c_str(), 0444);
//     ...
//   }
//
//   TEST_P(Some, Case) {          // only some cases of a table need it
//     if (GetParam().needs_permissions) RUN_UNPRIVILEGED();
//     ...
//   }
//
// Not root: RUN_UNPRIVILEGED() does nothing and the test goes on.
//
// Root: the rest of the body does not run here. The test binary (linked or
// copied, since the build tree may sit where other users cannot enter) is
// put in a new private directory owned by uid 65534, under TMPDIR, /tmp,
// /var/tmp or /dev/shm (the first that every user can reach and that allows
// programs to run), and runs just this test (--gtest_filter) there as
//   setpriv --reuid=65534 --regid=65534 --clear-groups
// with no user added to the machine. In that run TMPDIR and TEST_TMPDIR
// (so files::TempDir), XDG_STATE_HOME (the journals), HOME and
// XDG_CONFIG_HOME (a home that does not exist) all point into the private
// directory, which is removed afterwards; the working directory is that
// directory too. ORVANE_UNPRIVILEGED=1 in the run's environment keeps it
// from going round again.
//
// The test passes, fails or is skipped as that run is; its output is
// printed here, and a line "passed NAME" (or failed, skipped) is added to
// unprivileged.log in the build directory, which `make test` shows at the
// end. When the run cannot be had at all (no setpriv, the change of user
// refused, no reachable place), the test is skipped and says why.
#pragma once

namespace unprivileged {

// True when the current test was run as uid 65534 or skipped, its result
// recorded: the caller returns. False when the caller is not root.
bool rerun();

}  // namespace unprivileged

#define RUN_UNPRIVILEGED()                \
  do {                                    \
    if (::unprivileged::rerun()) return;  \
  } while (0)
