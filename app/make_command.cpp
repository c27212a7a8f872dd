#include "app/make_command.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "content/content_file.h"
#include "content/content_file_writer.h"
#include "make/load_content.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/output_file.h"
#include "support/stop_signals.h"

namespace app {
namespace {

using make::MadeFile;
using support::exit_bad_usage;
using support::fail;
// A file that could not be written: nothing of this run is left behind.
constexpr int exit_written_nothing = support::exit_failed;

bool stopped() {
  return support::StopSignals::caught() != 0;
}

// The directories make creates to reach directory, the outermost first, so that a run that
// fails takes away what it made and nothing else.
bool make_directory(const std::string& directory, std::vector<std::string>& created,
                    std::string& error) {
  std::vector<std::string> missing;
  struct stat about {};
  for (std::filesystem::path at = directory; !at.empty() && lstat(at.c_str(), &about) != 0;
       at = at.parent_path()) {
    if (errno != ENOENT) break;  // found by mkdir below, or by the check that it is a directory
    missing.push_back(at.string());
    if (at == at.parent_path()) break;
  }
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    if (mkdir(name->c_str(), 0777) == 0) {
      created.push_back(*name);
    } else if (errno != EEXIST) {  // EEXIST: another run made it meanwhile, and keeps it
      error = support::cannot("create the directory", directory, errno);
      return false;
    }
  }
  std::error_code problem;
  if (!std::filesystem::is_directory(directory, problem)) {
    error = "cannot create the directory '" + directory + "': not a directory";
    return false;
  }
  return true;
}

// Each directory make_directory created, the innermost first, where it is still empty: another
// run may have come to write into it too.
void remove_created(const std::vector<std::string>& created) {
  for (auto name = created.rbegin(); name != created.rend(); ++name) rmdir(name->c_str());
}

// The files as one set in directory, or nothing of them: every file is complete under its
// temporary name before the first takes its own; then, the folder locked so that two runs take
// turns and no set mixes two of them, each replaces its target, the old ones kept until the last
// is in and put back should one fail. A stop signal before the last is in undoes the run too.
// refuse_existing (--init's): a file already there is refused, found while the folder is held.
int write_all(const std::string& directory, const std::vector<MadeFile>& files,
              bool refuse_existing, std::string& said) {
  std::vector<std::string> created;
  std::string error;
  if (!make_directory(directory, created, error)) {
    remove_created(created);
    return fail(error, exit_bad_usage);
  }
  int code = support::exit_ran;
  support::OutputSet set;
  support::FolderLock lock;
  std::vector<std::string> paths;
  for (const MadeFile& file : files) {
    paths.push_back((std::filesystem::path(directory) / file.name).string());
  }
  for (size_t n = 0; n < files.size() && code == support::exit_ran && !stopped(); ++n) {
    support::OutputFile* output = set.add(paths[n], error);
    if (!output) {
      code = fail(error, exit_written_nothing);
    } else if (!output->write(files[n].bytes.data(), files[n].bytes.size())) {
      code = fail(support::cannot("write", paths[n], errno), exit_written_nothing);
    }
  }
  // A folder make may write into but not read (a drop box, mode 0333) cannot be opened to lock:
  // such a run goes unlocked, as on a file system that keeps no locks.
  const bool lockable = code == support::exit_ran && lock.open(directory, error);
  error.clear();
  for (bool said_waiting = false;
       lockable && code == support::exit_ran && !stopped() && !lock.try_take();) {
    if (!said_waiting) {
      support::say("waiting for another make into '" + directory + "' to finish");
      said_waiting = true;
    }
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);  // cut short by a stop signal
  }
  for (size_t n = 0; refuse_existing && n < paths.size() && code == support::exit_ran; ++n) {
    struct stat about {};
    if (lstat(paths[n].c_str(), &about) == 0) {
      code = fail(
          "'" + paths[n] + "' is already there; --init writes only into a directory without it",
          exit_bad_usage);
    }
  }
  // The set's commit fails with a reason, or, stopped, without one.
  const bool committed = code == support::exit_ran && !stopped() && set.commit(error, stopped);
  if (!committed && !error.empty() && code == support::exit_ran) {
    code = fail(error, exit_written_nothing);
  }
  if (committed) {
    for (const std::string& path : paths) said += support::shown(path) + "\n";
  } else {
    set.abandon();
    lock.release();
    remove_created(created);
  }
  if (code != support::exit_ran) return code;
  if (const int signal_number = support::StopSignals::caught()) {
    // Too late to stop a set already in; otherwise nothing of it is left.
    if (!committed) support::say("interrupted; nothing written");
    return support::exit_signalled(signal_number);
  }
  return code;
}

// --init DIR: the faithful content, never over a file already there.
int init(const std::string& directory, std::string& said) {
  const std::vector<MadeFile> files = {{"intro.toml", faithful_content_toml()},
                                       {"end.txt", faithful_end_screen_text()}};
  return write_all(directory, files, true, said);
}

// When the ZIP's entries were made: SOURCE_DATE_EPOCH's moment in UTC where it is set, so that a
// build can be made again byte for byte, else now by the local clock, as DOS would have it.
bool zip_time(make::DosTime& when, std::string& error) {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view text(epoch);
    int64_t seconds = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || text[0] == '-' || problem != std::errc() ||
        end != text.data() + text.size()) {
      error = "SOURCE_DATE_EPOCH is '" + std::string(text) +
              "', not a whole number of seconds since 1970";
      return false;
    }
    when = make::dos_time(seconds);
    return true;
  }
  const time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) {
    when = make::dos_time(now);
    return true;
  }
  when = make::dos_time(int64_t{now} + local.tm_gmtoff);
  return true;
}

int make(const std::string& content_file, const std::string& directory, std::string& said) {
  std::vector<MadeFile> files;
  std::string error;
  make::DosTime when;
  if (!zip_time(when, error)) return fail(error, exit_bad_usage);
  std::vector<std::string> warnings;
  if (!make_files(content_file, when, files, error, &warnings)) return fail(error, exit_bad_usage);
  for (const std::string& warning : warnings) support::say("warning: " + warning);
  return write_all(directory, files, false, said);
}

}  // namespace

bool make_files(const std::string& content_file, std::optional<make::DosTime> zip_time,
                std::vector<MadeFile>& files, std::string& error, std::vector<std::string>* warnings) {
  content::BuiltTables built;
  if (!make::load_content_file(content_file, built, error)) return false;
  if (warnings) *warnings = built.warnings;
  return make::made_files(built, zip_time, files, error);
}

int make_command(const std::vector<std::string>& arguments) {
  CLI::App cli;
  cli.set_help_flag();
  cli.allow_extras();
  bool help = false;
  std::vector<std::string> out, init_directory;
  cli.add_flag("-h,--help", help);
  // One value each time an option is given, so that the content file after it stays the content
  // file: "make --out o intro.toml".
  for (auto [name, value] : {std::pair{"--out", &out}, {"--init", &init_directory}}) {
    cli.add_option(name, *value)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    return fail(arguments.back().rfind("--init", 0) == 0 ? "make --init needs a directory"
                                                         : "make --out needs a directory",
                exit_bad_usage);
  } catch (const CLI::ParseError& problem) {
    return fail(std::string("cannot read the command line: ") + problem.what(), exit_bad_usage);
  }
  if (help) {
    std::fputs(make_usage_text().c_str(), stdout);
    return support::exit_ran;
  }
  std::vector<std::string> files;
  for (const std::string& extra : cli.remaining()) {
    if (extra.size() > 1 && extra[0] == '-') {
      return fail("unknown make option '" + support::shown(extra) + "' (see make --help)",
                  exit_bad_usage);
    }
    files.push_back(extra);
  }
  if (out.size() > 1) return fail("make --out is given more than once", exit_bad_usage);
  if (init_directory.size() > 1) return fail("make --init is given more than once", exit_bad_usage);
  for (const auto* value : {&out, &init_directory}) {
    if (!value->empty() && value->front().empty()) {
      return fail(value == &out ? "make --out needs a directory" : "make --init needs a directory",
                  exit_bad_usage);
    }
  }
  std::string said;
  int code;
  if (!init_directory.empty()) {
    if (!out.empty()) {
      return fail("make --init takes no --out: its directory is where it writes", exit_bad_usage);
    }
    if (!files.empty()) {
      return fail("make --init takes only its directory, not '" + files.front() + "' too",
                  exit_bad_usage);
    }
    const support::StopSignals stop_signals;
    code = init(init_directory.front(), said);
  } else {
    if (files.size() != 1) {
      return fail(files.empty()
                      ? "make needs a content file such as intro.toml (see make --help)"
                      : "make takes one content file, not " + std::to_string(files.size()),
                  exit_bad_usage);
    }
    const support::StopSignals stop_signals;
    code = make(files.front(), out.empty() ? "." : out.front(), said);
  }
  std::fputs(said.c_str(), stdout);
  return code;
}

std::string make_usage_text() {
  return R"(Usage: korvel-intro make FILE [--out DIR]
       korvel-intro make --init DIR

Makes a board's own intro from the content file FILE (TOML: its name, scroll text,
colours, glyphs and end screen; every key may be left out, and what is left out stays
the Korvel BBS intro's own). Writes, into DIR (the current directory by default,
created if needed):
  NAME.COM     the intro as a DOS program (a 386 and a VGA)
  NAME.html    the intro as one self-contained page for a browser
  FILE_ID.DIZ  the archive's description for BBS software
  NAME.ZIP     NAME.COM and FILE_ID.DIZ, stored, ready to upload to a board; its
               entries dated SOURCE_DATE_EPOCH (UTC) when that is set, else now
NAME is the content file's name key. The files take their names together, replacing
older ones, or not at all: should one fail, or a signal stop make, the folder is left
as it was; two makes into one folder take turns. A content file with a fault is
refused with its line and column, and nothing is written. No compiler is needed.

  --out DIR    where to write the files
  --init DIR   write the Korvel BBS intro's own content into DIR as a starting point:
               intro.toml, each key explained in it, and the end screen end.txt.
               Refused if either is already there
  --help       show this text

Exit codes: 0 written, 1 writing failed, 2 bad usage or a content file with a fault,
128 + the signal when one stopped it.
)";
}

}  // namespace app
