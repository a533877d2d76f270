/* Runs a command as a child subreaper and writes one line for every
   process of its tree that ends, whoever started it:

       PID STATUS NAME

   STATUS is "exit N" or "signal N"; NAME is the process's name (the file
   name it was started from, cut to 15 characters). A screen-saver host kills its hacks and may exit before it
   has waited for them; orphaned, they come to us, and their true exit
   statuses with them. Ends when nothing of the tree is left.

       reaper --forward STATUS-FILE COMMAND...

   stands between a host and the program it starts, for a host that waits
   for its programs itself: it passes SIGTERM, SIGINT and SIGHUP on to the
   program, writes its line when it ends, and ends the same way. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

static void ProcessName(pid_t pid, char* name, size_t size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
    FILE* f = fopen(path, "r");
    name[0] = '\0';
    if (!f) return;
    if (!fgets(name, (int)size, f)) name[0] = '\0';
    fclose(f);
    name[strcspn(name, "\n")] = '\0';
}

static pid_t forwardTo;

static void Forward(int sig) { kill(forwardTo, sig); }

static void Record(FILE* out, pid_t pid, const char* name, int status) {
    if (WIFEXITED(status))
        fprintf(out, "%d exit %d %s\n", (int)pid, WEXITSTATUS(status), name);
    else if (WIFSIGNALED(status))
        fprintf(out, "%d signal %d %s\n", (int)pid, WTERMSIG(status), name);
    fflush(out);
}

static int ForwardingMain(int argc, char** argv) {
    FILE* out = fopen(argv[2], "a");
    if (!out) {
        perror("reaper");
        return 2;
    }
    forwardTo = fork();
    if (forwardTo == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = Forward;
    const int forwarded[] = {SIGTERM, SIGINT, SIGHUP};
    for (size_t i = 0; i < sizeof forwarded / sizeof forwarded[0]; ++i) sigaction(forwarded[i], &action, NULL);
    (void)argc;
    int status = 0;
    while (waitpid(forwardTo, &status, 0) < 0 && errno == EINTR) {
    }
    const char* slash = strrchr(argv[3], '/');
    char name[16];
    snprintf(name, sizeof name, "%s", slash ? slash + 1 : argv[3]);
    Record(out, forwardTo, name, status);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 1;
}

int main(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--forward") == 0) return ForwardingMain(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: reaper [--forward] STATUS-FILE COMMAND...\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "a");
    if (!out || prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("reaper");
        return 2;
    }
    setvbuf(out, NULL, _IOLBF, 0);
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    for (;;) {
        siginfo_t info;
        memset(&info, 0, sizeof info);
        /* Look before reaping: the name is readable only until then. */
        if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break; /* ECHILD: the whole tree has ended */
        }
        char name[512];
        ProcessName(info.si_pid, name, sizeof name);
        int status = 0;
        waitpid(info.si_pid, &status, 0);
        Record(out, info.si_pid, name, status);
    }
    return 0;
}
