/* What host-app-objc's Objective-C main asks of C++: its command line, parsed as every program of
   the project parses its own (platform/cli/command_line.h: the same --help layout with exit
   statuses, --version, usage errors naming the option and the value, exit status 2), and the
   world its walkthrough runs in: the simulator home, a push backend on loopback (started
   in-process, or the loopback-push-backend --backend names), the app's bundle naming it, and the
   credentials that backend expects. A C interface; main thread, before the walkthrough. */
#ifndef HOST_APP_OBJC_SETUP_H
#define HOST_APP_OBJC_SETUP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostAppSetup HostAppSetup;

/* Parses the command line and prepares the walkthrough. Returns the setup, or NULL with
   *exitStatus set when the program should end now: 0 after --help or --version, 2 after a usage
   error, 1 when the world cannot be made (each said on stdout or stderr). */
HostAppSetup *hostAppSetUp(int argc, char **argv, int *exitStatus);

/* The credentials the backend expects (valid until hostAppTearDown). */
const char *hostAppProductionId(const HostAppSetup *setup);
const char *hostAppKeyId(const HostAppSetup *setup);
const char *hostAppSecret(const HostAppSetup *setup);

/* Stops an in-process backend and frees the setup. */
void hostAppTearDown(HostAppSetup *setup);

#ifdef __cplusplus
}
#endif

#endif
