/*
 * Drives a terminal program from a test by running the tmux client once per request: keys and text
 * go in through send-keys, and the result is read back with capture-pane and display-message. The
 * constructor starts a server on a socket in a temporary directory; start() types a shell line
 * there that ends by leaving the exit status in a numbered file, which exited() and wait_exit()
 * look for. Because a request can return before the program has reacted, checks go through
 * wait_until(), on which the other waits are built.
 */
#include "tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr auto POLL = std::chrono::milliseconds(10);

// Single-quoted for sh.
std::string q(std::string_view s) {
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and opens the string again: it's becomes 'it'\''s'.
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

// A file that cannot be opened reads as empty. state() and editor() rely on this when a process
// ends before its /proc entry is read.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Run argv with environment envp, standard output and error into *out;
// returns the exit status, or -1 when it could not be run.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
        std::string* out) {
  int fds[2];
  // Close-on-exec leaves the child only the copies on 1 and 2. A stray write end in a process that
  // outlives the command would keep the read loop below from reaching end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> av, ev;
  // The pointers lead into the caller's strings, which stay alive until the spawn has returned.
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : envp) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's own write end must go before reading starts, or read would never return 0.
  close(fds[1]);
  std::string got;
  if (err == 0) {
    char buf[4096];
    ssize_t n;
    // Output is drained before waitpid: a child that fills the pipe blocks in write and would
    // never exit if it were waited for first.
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (out) *out = std::move(got);
  if (err != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal also gives -1, so callers cannot tell it from one that was not
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Only lengthens: a string already cols bytes long or longer comes back unchanged.
std::string pad(std::string s, int cols) {
  if (static_cast<int>(s.size()) < cols) s.resize(static_cast<std::size_t>(cols), ' ');
  return s;
}

std::string pathenv() {
  const char* p = std::getenv("PATH");
  return p && *p ? p : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

Tmux::Tmux(int rows, int cols) : rows_(rows), cols_(cols) {
  const char* tmp = std::getenv("TMPDIR");
  // A Unix socket path has a small fixed limit, 108 bytes on Linux. A TMPDIR of at most 59 bytes,
  // plus 18 for this name and 9 for /ctl/tmux, makes 86; a longer one gives way to /tmp.
  std::string templ = std::string(tmp && *tmp && std::strlen(tmp) < 60 ? tmp : "/tmp") +
                      "/orvane-e2e-XXXXXX";
  // mkdtemp replaces the X's in place. On failure base_ and ctl_ stay empty, which tells the
  // destructor that there is nothing to scan or remove.
  if (!mkdtemp(templ.data())) {
    ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
    return;
  }
  base_ = templ;
  work_ = base_ + "/work";
  home_ = base_ + "/home";
  ctl_ = base_ + "/ctl";
  sock_ = ctl_ + "/tmux";
  for (const auto& d : {work_, home_, ctl_}) fs::create_directory(d);
  {
    // The block closes the stream, so the settings are on disk before the server reads them.
    std::ofstream conf(ctl_ + "/tmux.conf");
    // No status line: the pane is the whole window. No escape delay inside
    // tmux. A clear keeps nothing in the history, so a test sees whether
    // something was cleared away.
    conf << "set -g status off\nset -sg escape-time 0\nset -g history-limit 5000\n"
            "set -g scroll-on-clear off\n";
  }
  std::string out;
  // The session is detached, so its size comes from -x and -y. /bin/sh is the pane's own process,
  // and editor() starts its search from that process id.
  int rc = tmux({"-f", ctl_ + "/tmux.conf", "new-session", "-d", "-s", "e2e", "-x",
                 std::to_string(cols_), "-y", std::to_string(rows_), "-c", work_, "/bin/sh"},
                &out);
  if (rc != 0) {
    ADD_FAILURE() << "tmux did not start (is tmux installed?): " << out;
    return;
  }
  up_ = true;
}

// The order matters: the server is stopped first, and the reports are read before the directory
// that holds them is removed.
Tmux::~Tmux() {
  if (up_) tmux({"kill-server"});
  check_sanitizers();
  if (base_.empty()) return;
  // The server and the editor may still be leaving files behind for a moment.
  for (int i = 0; i < 100; ++i) {
    // The error_code forms do not throw when a file appears or vanishes during the removal; the
    // next round tries again, up to 100 times, 10 ms apart.
    std::error_code ec;
    fs::remove_all(base_, ec);
    if (!fs::exists(base_, ec)) return;
    std::this_thread::sleep_for(POLL);
  }
  ADD_FAILURE() << "could not remove " << base_;
}

int Tmux::tmux(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> argv = {"tmux", "-S", sock_};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pane's shell inherits this: a known, small environment.
  std::vector<std::string> env = {"PATH=" + pathenv(), "HOME=" + home_, "SHELL=/bin/sh",
                                  "TERM=xterm-256color", "LANG=C.UTF-8", "PS1=$ "};
  return run(argv, env, out);
}

void Tmux::check_sanitizers() const {
  if (ctl_.empty()) return;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ctl_, ec)) {
    std::string name = e.path().filename().string();
    // The sanitizers append a dot and the process id to the log_path that start() gives them,
    // hence the prefixes.
    if (name.starts_with("asan.") || name.starts_with("ubsan.")) {
      ADD_FAILURE() << "sanitizer report " << name << ":\n" << slurp(e.path().string());
    } else if (name.starts_with("stderr.")) {
      std::string err = slurp(e.path().string());
      if (err.find("runtime error:") != std::string::npos || err.find("Sanitizer") != std::string::npos)
        ADD_FAILURE() << "sanitizer report on standard error:\n" << err;
    }
  }
}

std::string Tmux::path(std::string_view name) const { return work_ + "/" + std::string(name); }

void Tmux::write_file(std::string_view name, std::string_view text) const {
  std::ofstream out(path(name), std::ios::binary);
  out << text;
}

std::string Tmux::read_file(std::string_view name) const { return slurp(path(name)); }

bool Tmux::exists(std::string_view name) const { return fs::exists(path(name)); }

std::string Tmux::terminfo(std::string_view source) {
  std::string dir = ctl_ + "/terminfo";
  std::string src = ctl_ + "/entry.ti";
  fs::create_directories(dir);
  {
    std::ofstream out(src);
    out << source;
  }
  std::string out;
  int rc = run({"tic", "-x", "-o", dir, src}, {"PATH=" + pathenv()}, &out);
  if (rc != 0) ADD_FAILURE() << "tic refused the entry: " << out;
  return dir;
}

// The braces put the output of the whole command list into one file. The status is written under a
// temporary name and then renamed, so once rc.N exists the output is complete. On a timeout the
// test fails and whatever has been written so far is returned.
std::string Tmux::shell(const std::string& cmd) {
  int n = ++nshell_;
  std::string out = ctl_ + "/out." + std::to_string(n);
  std::string rc = ctl_ + "/rc." + std::to_string(n);
  type("{ " + cmd + " ; } > " + q(out) + " 2>&1; echo $? > " + q(rc + ".t") + "; mv " +
       q(rc + ".t") + " " + q(rc));
  keys("Enter");
  if (!wait_until([&] { return fs::exists(rc); }, 10))
    ADD_FAILURE() << "shell command did not finish: " << cmd;
  return slurp(out);
}

void Tmux::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& redirect, const std::string& input) {
  std::vector<std::pair<std::string, std::string>> vars = {
      {"PATH", pathenv()},
      {"HOME", home_},
      {"TERM", TERMTYPE},
      {"ASAN_OPTIONS", "log_path=" + ctl_ + "/asan"},
      {"UBSAN_OPTIONS", "log_path=" + ctl_ + "/ubsan:print_stacktrace=1"},
  };
  for (const auto& e : env) {
    auto eq = e.find('=');
    std::string name = e.substr(0, eq);
    // Removing the old entry first lets "NAME=value" replace a default. For "NAME" alone there is
    // no '=', so the name is the whole entry and nothing is added back.
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    if (eq != std::string::npos) vars.emplace_back(name, e.substr(eq + 1));
  }
  // env -i drops what the pane's shell exports, SHELL among it. With input the editor is the last
  // command of the pipeline, so $? below is still its status.
  std::string line = input.empty() ? "env -i" : input + " | env -i";
  // Arguments and variables are quoted word by word; input and redirect are left bare because the
  // shell has to interpret them.
  auto word = [&line](std::string_view w) {
    line += ' ';
    line += q(w);
  };
  for (const auto& [k, v] : vars) word(k + "=" + v);
  word(bin_);
  for (const auto& a : args) word(a);
  // Counted before the file names are built, so that errors(), exited() and wait_exit() refer to
  // this start.
  ++nstart_;
  // Reports of the undefined-behaviour checker ignore log_path when it runs
  // with the address checker, so standard error is kept too.
  line += " 2> " + q(ctl_ + "/stderr." + std::to_string(nstart_));
  // Placed after the redirection of standard error: the shell works from left to right, so this
  // text can override it.
  if (!redirect.empty()) {
    line += ' ';
    line += redirect;
  }
  std::string status = ctl_ + "/status." + std::to_string(nstart_);
  // Renamed into place as in shell(), so exited() does not see a file whose number is still
  // unwritten.
  line += "; echo $? > " + q(status + ".t") + "; mv " + q(status + ".t") + " " + q(status);
  type(line);
  keys("Enter");
}

bool Tmux::edit(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  start(args, env);
  bool drawn = false;
  // The mode line is on the second row from the bottom, row 22 of 24. An editor that has already
  // exited also ends the wait, so a failed start returns early; drawn keeps the two outcomes
  // apart.
  wait_until([&] {
    std::string ml = row(rows_ - 2);
    drawn = ml.starts_with("=") && ml.find(" Orvane ") != std::string::npos;
    return drawn || exited();
  });
  return drawn;
}

bool Tmux::edit_file(std::string_view name, std::string_view text,
                     const std::vector<std::string>& env) {
  write_file(name, text);
  return edit({std::string(name)}, env);
}

bool Tmux::edit_lines(const std::vector<std::string>& lines) {
  if (!edit()) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) keys("Enter");
    type(lines[i]);
  }
  // Line i is expected on row i, so the lines must fit the window without wrapping.
  if (!lines.empty() && !wait_row(static_cast<int>(lines.size()) - 1, lines.back())) return false;
  keys("Escape <");
  return wait_cursor(0, 0);
}

void Tmux::keys(std::string_view names) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  std::istringstream in{std::string(names)};
  for (std::string k; in >> k;) args.push_back(k);
  // The first three words are fixed, so a blank string sends nothing.
  if (args.size() > 3) tmux(args);
}

// With -l tmux does not look up key names: "Enter" arrives as five letters.
void Tmux::type(std::string_view text) {
  if (!text.empty()) tmux({"send-keys", "-t", "e2e", "-l", std::string(text)});
}

void Tmux::resize(int rows, int cols) {
  tmux({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  // row(), screen(), edit() and leave() count from these, so they must follow the pane's size.
  rows_ = rows;
  cols_ = cols;
}

std::vector<std::string> Tmux::screen_escapes() {
  std::string out;
  tmux({"capture-pane", "-p", "-e", "-t", "e2e"}, &out);
  return lines(out);
}

void Tmux::paste(std::string_view text) {
  // Through a file: an argument would be read as tmux command syntax.
  const std::string file = ctl_ + "/paste";
  // The temporary stream closes at the end of the statement, so load-buffer finds the complete
  // file.
  std::ofstream(file, std::ios::binary) << text;
  tmux({"load-buffer", "-b", "e2e", file});
  tmux({"paste-buffer", "-p", "-d", "-b", "e2e", "-t", "e2e"});
}

void Tmux::record() {
  // With -o, a call made while the pipe is open closes it instead of opening another.
  tmux({"pipe-pane", "-t", "e2e", "-o", "cat >> " + q(ctl_ + "/pane.out")});
}

std::string Tmux::recorded() const { return slurp(ctl_ + "/pane.out"); }

std::vector<std::string> Tmux::screen() {
  std::string out;
  tmux({"capture-pane", "-p", "-t", "e2e"}, &out);
  std::vector<std::string> rows = lines(out);
  // A short or failed capture is filled up with blank rows, so row() can index any row below
  // rows_.
  rows.resize(static_cast<std::size_t>(rows_));
  for (auto& r : rows) r = pad(r, cols_);
  return rows;
}

// Each call captures the screen anew, so two calls may show different moments. A row out of range
// gives an empty string, not blanks.
std::string Tmux::row(int r) {
  auto s = screen();
  return r >= 0 && r < rows_ ? s[static_cast<std::size_t>(r)] : std::string();
}

std::string Tmux::text() {
  std::string out;
  tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "e2e"}, &out);
  return out;
}

int Tmux::cursor_row() {
  std::string out;
  tmux({"display-message", "-p", "-t", "e2e", "#{cursor_y}"}, &out);
  return std::atoi(out.c_str());
}

std::string Tmux::format(const std::string& fmt) {
  std::string out;
  tmux({"display-message", "-p", "-t", "e2e", fmt}, &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int Tmux::cursor_col() {
  std::string out;
  tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x}"}, &out);
  return std::atoi(out.c_str());
}

// The predicate runs before the deadline is checked, so it is tried at least once, even with zero
// seconds.
bool Tmux::wait_until(const std::function<bool()>& pred, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL);
  }
}

bool Tmux::wait_text(std::string_view s, double seconds) {
  return wait_until([&] { return text().find(s) != std::string::npos; }, seconds);
}

bool Tmux::wait_row(int r, std::string_view s, double seconds) {
  return wait_until([&] { return row(r).find(s) != std::string::npos; }, seconds);
}

bool Tmux::wait_cursor(int r, int c, double seconds) {
  return wait_until(
      [&] {
        std::string out;
        // Both coordinates come from one query, so they belong to the same moment; row 23, column
        // 12 is awaited as "23 12".
        tmux({"display-message", "-p", "-t", "e2e", "#{cursor_y} #{cursor_x}"}, &out);
        return out == std::to_string(r) + " " + std::to_string(c) + "\n";
      },
      seconds);
}

bool Tmux::signal(int sig) {
  const long pid = editor();
  // The check matters: kill with -1 would signal every process the user may signal.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), sig) == 0;
}

char Tmux::state() {
  const long pid = editor();
  if (pid <= 0) return 0;
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself contain some, so the last one is sought.
  // In "120 (orvane) S 100" the state is two characters past it.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

long Tmux::editor() {
  std::string out;
  if (tmux({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}, &out) != 0) return -1;
  // The editor is the one process named orvane below the pane's shell.
  struct Proc {
    long pid, ppid;
    std::string comm;
  };
  std::vector<Proc> procs;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = slurp("/proc/" + name + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    procs.push_back({std::atol(name.c_str()), ppid, stat.substr(open + 1, close - open - 1)});
  }
  // A breadth-first walk by parent id; the list grows while it is read, hence the index instead of
  // an iterator. With shell 100, setsid 120 below it and orvane 121 below that, 100 adds 120, and
  // 120 leads to 121.
  std::vector<long> below = {std::atol(out.c_str())};
  for (std::size_t i = 0; i < below.size(); ++i)
    for (const Proc& p : procs) {
      if (p.ppid != below[i]) continue;
      if (p.comm == "orvane") return p.pid;
      below.push_back(p.pid);
    }
  return -1;
}

std::string Tmux::errors() const {
  return nstart_ > 0 ? slurp(ctl_ + "/stderr." + std::to_string(nstart_)) : std::string();
}

bool Tmux::exited() const {
  return nstart_ > 0 && fs::exists(ctl_ + "/status." + std::to_string(nstart_));
}

int Tmux::wait_exit(double seconds) {
  if (!wait_until([&] { return exited(); }, seconds)) return -1;
  return std::atoi(slurp(ctl_ + "/status." + std::to_string(nstart_)).c_str());
}

int Tmux::leave(bool asks) {
  keys("C-x C-c");
  // Without asks the question is optional, and a second without it counts as its absence.
  if (wait_row(rows_ - 1, "Leave anyway", asks ? 5 : 1)) keys("y");
  else if (asks) return -2;
  return wait_exit();
}

}  // namespace e2e
