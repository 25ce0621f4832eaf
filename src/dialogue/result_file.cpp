#include "dialogue/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue/console.h"
#include "dialogue/elapsed_time.h"
#include "store/digit_store.h"

namespace {

// Reports a save that failed; `error` is the errno it left, 0 if none.
void report_not_saved(const std::string& name, int error) {
  std::fprintf(console.out, "\n\nNot saved! Could not write %s", name.c_str());
  if (error != 0) std::fprintf(console.out, ": %s", std::strerror(error));
  write_out("\n");
}

// Closes `file` and returns true where every write to it, and the close, went
// through; false with errno at the reason otherwise.
bool close_written(std::FILE* file) {
  const bool written = std::ferror(file) == 0;
  const int error = errno;
  if (std::fclose(file) != 0) return false;  // a write that fails only when the buffer is flushed shows here
  if (written) return true;
  errno = error;
  return false;
}

// Creates or truncates the file at `path` and writes lines 1 to 7. Returns
// true when the header was written and closed; false with errno at the
// system's reason (0 if it gave none) otherwise.
bool write_header(const std::string& path, int32_t n) {
  errno = 0;
  std::FILE* const file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file,
               "*****  FACTORIAL!! PROGRAM *****\n********************************\nBy Quennvald\n\nFactorial of - %d "
               "- Is:\n\n\n",
               n);
  return close_written(file);
}

// Appends lines 8 to 13 to the file at `path`: the digits, their count and the
// time sentence. Returns as write_header does.
bool write_body(const std::string& path, const result_to_save& result) {
  errno = 0;
  std::FILE* const file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  write_digits(*result.kernel, result.top, file);
  std::fprintf(file, "\n\n******************\nThere are %d digits.", result.top + 1);
  report_elapsed(file, result.elapsed_seconds);
  return close_written(file);
}

// Both phases, header then body, to the file at `path`. Returns as
// write_header does.
bool write_result(const std::string& path, const result_to_save& result) {
  return write_header(path, result.n) && write_body(path, result);
}

// Forces what was written to the file at `path` onto the disk. Returns false
// with errno at the reason otherwise.
bool flush_to_disk(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  return close(fd) == 0;
}

// The permission bits a plain create gives a new file: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// How a save reaches the name. A replacement writes a temporary file beside
// `path` and renames it over `path` only once it is complete, so that a failed
// save leaves the old file as it was; writing in place is kept for the names a
// rename would change the nature of.
struct save_plan {
  bool replace;      // false: write the name in place, truncating it first
  bool file_exists;  // a replacement has an old file to keep safe
  std::string path;  // what is renamed over: the name, or the file its links lead to
  mode_t mode;       // the permission bits of the finished file
};

save_plan write_in_place(const std::string& name) { return {false, false, name, 0}; }

save_plan plan_save(const std::string& name) {
  struct stat target {};
  if (stat(name.c_str(), &target) == 0) {
    // Devices, FIFOs and directories are not regular files, and renaming
    // over one of several hard links would split it from the others.
    if (!S_ISREG(target.st_mode) || target.st_nlink > 1) return write_in_place(name);
    struct stat link {};
    if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {true, true, name, target.st_mode & 07777};
    // A symbolic link stays a link: the file it leads to is replaced.
    char* const real = realpath(name.c_str(), nullptr);
    if (real == nullptr) return write_in_place(name);
    save_plan through_link = {true, true, real, target.st_mode & 07777};
    std::free(real);
    return through_link;
  }
  struct stat link {};
  // A link that leads nowhere, or a name that cannot be looked at: writing in
  // place does what the user asked, or reports why it cannot.
  if (errno != ENOENT || lstat(name.c_str(), &link) == 0) return write_in_place(name);
  return {true, false, name, new_file_mode()};
}

// Creates an empty temporary file with `mode` in the directory of `path`, and
// returns its name; empty with errno at the reason if none could be made.
std::string create_temporary_beside(const std::string& path, mode_t mode) {
  const std::string::size_type slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = directory + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return "";
  if (fchmod(fd, mode) != 0 || close(fd) != 0) {
    const int error = errno;
    unlink(name.data());
    errno = error;
    return "";
  }
  return name.data();
}

// Whether a failed create shows a directory that refuses new files, in which
// case the file itself may still be writable in place.
bool directory_refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The signals that end the program where a user or the system asks it to
// stop: Ctrl-C, kill's default, and a terminal that closes.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};

// The temporary file a save is writing, for the signal handler to remove;
// null outside a save. Lock-free, so that the handler may read it.
std::atomic<const char*> temporary_being_written{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The actions the ending signals had before a save watched its temporary
// file, to be put back when the save ends.
struct sigaction actions_before_save[std::size(ENDING_SIGNALS)];

// Removes the temporary file being written, then ends the program by the same
// signal with its default action, so that the exit status names the signal.
// Only calls that are safe in a signal handler: the handler was installed with
// SA_RESETHAND, so the default action is back, and the signal raised here
// waits until the handler returns.
extern "C" void remove_temporary_and_end(int signal_number) {
  const int error = errno;
  const char* const name = temporary_being_written.load();
  if (name != nullptr) unlink(name);
  raise(signal_number);
  errno = error;
}

// Blocks the ending signals and returns the mask that was in force, for
// let_ending_signals_in to put back. A signal that comes meanwhile waits.
sigset_t hold_ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : ENDING_SIGNALS) sigaddset(&ending, signal_number);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  return before;
}

void let_ending_signals_in(const sigset_t& mask) { sigprocmask(SIG_SETMASK, &mask, nullptr); }

// Names `temporary` to the handler and installs it for each ending signal
// whose action is the default one; a signal the program was started with
// ignored stays ignored, since it ends nothing.
// Requires: the ending signals are held.
void watch_temporary(const std::string& temporary) {
  temporary_being_written.store(temporary.c_str());
  struct sigaction removal {};
  removal.sa_handler = remove_temporary_and_end;
  removal.sa_flags = SA_RESETHAND;
  sigemptyset(&removal.sa_mask);
  for (const int signal_number : ENDING_SIGNALS) sigaddset(&removal.sa_mask, signal_number);
  for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
    sigaction(ENDING_SIGNALS[i], nullptr, &actions_before_save[i]);
    if (actions_before_save[i].sa_handler == SIG_DFL) sigaction(ENDING_SIGNALS[i], &removal, nullptr);
  }
}

// Puts the ending signals' actions back as they were before watch_temporary.
// Requires: the ending signals are held.
void stop_watching_temporary() {
  for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
    sigaction(ENDING_SIGNALS[i], &actions_before_save[i], nullptr);
  }
  temporary_being_written.store(nullptr);
}

// Writes the result to a temporary file, flushes it to disk and renames it
// over plan.path. Returns true when the rename was done; false with errno at
// the reason, having removed the temporary file, otherwise. Sets
// `no_temporary` when no temporary file could be made at all. While the
// temporary file exists, a signal that ends the program removes it first;
// the ending signals are held from its creation until its handler knows its
// name, and from the rename or removal until the handler is gone.
bool replace_with_result(const save_plan& plan, const result_to_save& result, bool& no_temporary) {
  const sigset_t mask = hold_ending_signals();
  const std::string temporary = create_temporary_beside(plan.path, plan.mode);
  no_temporary = temporary.empty();
  if (no_temporary) {
    const int error = errno;
    let_ending_signals_in(mask);
    errno = error;
    return false;
  }
  watch_temporary(temporary);
  let_ending_signals_in(mask);
  const bool written = write_result(temporary, result) && flush_to_disk(temporary);
  hold_ending_signals();
  const bool replaced = written && std::rename(temporary.c_str(), plan.path.c_str()) == 0;
  const int error = errno;
  if (!replaced) unlink(temporary.c_str());
  stop_watching_temporary();
  let_ending_signals_in(mask);
  errno = error;
  return replaced;
}

// Saves the result under `name` and returns true, or returns false with errno
// at the reason (0 if none) and any old file of that name as it was, unless
// it had to be written in place.
bool save_result(const std::string& name, const result_to_save& result) {
  const save_plan plan = plan_save(name);
  if (!plan.replace) return write_result(name, result);
  bool no_temporary = false;
  if (replace_with_result(plan, result, no_temporary)) return true;
  // A directory that takes no new file may still hold a file that can be
  // written; with no old file, writing in place gives the reason as before.
  if (no_temporary && (!plan.file_exists || directory_refused(errno))) {
    return write_result(name, result);
  }
  return false;
}

}  // namespace

void offer_save(const result_to_save& result) {
  int32_t answer = 0;
  write_out("\n\nDo you want to save? 1 0r 0\n");
  read_whole_number(answer);
  if (answer == 0) {
    write_out("\n\nNot saving...\n");
    return;
  }
  write_out("\n\nEnter file name to output, Remember to include file extension\n");
  std::string name;
  if (!read_word(name)) {
    write_out("\n\nNot saved! No file name was given\n");
    return;
  }
  if (!save_result(name, result)) {
    report_not_saved(name, errno);
    return;
  }
  write_out("\n\nSaved!\n");
}
