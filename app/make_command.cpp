#include "app/make_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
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

namespace app {
namespace {

using make::MadeFile;
using support::exit_bad_usage;
using support::fail;
// A file that could not be written: nothing of this run is left behind.
constexpr int exit_written_nothing = support::exit_failed;

// Every file is complete under its temporary name before the first takes its own, so that a
// failure leaves nothing of this run behind. Should a rename fail after others went through, what
// was renamed is complete, and the message says which file is missing.
int write_all(const std::string& directory, const std::vector<MadeFile>& files, std::string& said) {
  std::vector<std::unique_ptr<support::OutputFile>> outputs;
  std::string error;
  for (const MadeFile& file : files) {
    const std::string path = (std::filesystem::path(directory) / file.name).string();
    auto output = std::make_unique<support::OutputFile>();
    if (!output->create(path, error)) return fail(error, exit_written_nothing);
    if (!output->write(file.bytes.data(), file.bytes.size())) {
      return fail(support::cannot("write", path, errno), exit_written_nothing);
    }
    outputs.push_back(std::move(output));
  }
  for (auto& output : outputs) {
    if (!output->commit(error)) return fail(error, exit_written_nothing);
    said += output->path() + "\n";
  }
  return support::exit_ran;
}

bool make_directory(const std::string& directory, std::string& error) {
  std::error_code problem;
  std::filesystem::create_directories(directory, problem);
  if (problem || !std::filesystem::is_directory(directory)) {
    error = "cannot create the directory '" + support::shown(directory) + "'" +
            (problem ? ": " + problem.message() : ": not a directory");
    return false;
  }
  return true;
}

// --init DIR: the faithful content, never over a file already there.
int init(const std::string& directory, std::string& said) {
  std::string error;
  if (!make_directory(directory, error)) return fail(error, exit_bad_usage);
  const std::vector<MadeFile> files = {{"intro.toml", faithful_content_toml()},
                                       {"end.txt", faithful_end_screen_text()}};
  for (const MadeFile& file : files) {
    const std::filesystem::path path = std::filesystem::path(directory) / file.name;
    std::error_code problem;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, problem))) {
      return fail("'" + support::shown(path.string()) +
                      "' is already there; --init writes only into a directory without it",
                  exit_bad_usage);
    }
  }
  return write_all(directory, files, said);
}

int make(const std::string& content_file, const std::string& directory, std::string& said) {
  std::vector<MadeFile> files;
  std::string error;
  std::vector<std::string> warnings;
  if (!make_files(content_file, files, error, &warnings)) return fail(error, exit_bad_usage);
  for (const std::string& warning : warnings) support::say("warning: " + warning);
  if (!make_directory(directory, error)) return fail(error, exit_bad_usage);
  return write_all(directory, files, said);
}

}  // namespace

bool make_files(const std::string& content_file, std::vector<MadeFile>& files, std::string& error,
                std::vector<std::string>* warnings) {
  content::BuiltTables built;
  if (!make::load_content_file(content_file, built, error)) return false;
  if (warnings) *warnings = built.warnings;
  return make::made_files(built, files, error);
}

int make_command(const std::vector<std::string>& arguments) {
  CLI::App cli;
  cli.set_help_flag();
  cli.allow_extras();
  bool help = false;
  std::vector<std::string> out, init_directory;
  cli.add_flag("-h,--help", help);
  cli.add_option("--out", out)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli.add_option("--init", init_directory)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
    if (!files.empty() || !out.empty()) {
      return fail("make --init takes only its directory", exit_bad_usage);
    }
    code = init(init_directory.front(), said);
  } else {
    if (files.size() != 1) {
      return fail(files.empty()
                      ? "make needs a content file such as intro.toml (see make --help)"
                      : "make takes one content file, not " + std::to_string(files.size()),
                  exit_bad_usage);
    }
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
NAME is the content file's name key. Each file appears only when all of them are
complete, replacing an older one of its name; a content file with a fault is refused
with its line and column, and nothing is written. No compiler is needed.

  --out DIR    where to write the files
  --init DIR   write the Korvel BBS intro's own content into DIR as a starting point:
               intro.toml, each key explained in it, and the end screen end.txt.
               Refused if either is already there
  --help       show this text

Exit codes: 0 written, 1 writing failed, 2 bad usage or a content file with a fault.
)";
}

}  // namespace app
