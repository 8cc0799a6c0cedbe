#include "Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "Failure.h"
#include "FileDescriptor.h"
#include "Text.h"

namespace {

// Longer is no secret: it ends the reading of /dev/zero.
constexpr std::size_t kLongestSecret = 1 << 20;

constexpr std::size_t kLongestKeyPass = 2048;  // the library's own limit

// What ends a header line, and a string of C.
const std::string& LineEnds() {
  static const std::string ends("\r\n\0", 3);
  return ends;
}

// "cannot read NAME: No such file or directory", for the last system call.
std::string Cannot(const char* what, const std::string& name) {
  return std::string("cannot ") + what + " " + name + ": " + std::strerror(errno);
}

// Everything in `path`, which may hold `limit` bytes.
std::string ReadFile(const std::string& path, std::size_t limit) {
  const bool standard = path == "-";
  const FileDescriptor file(standard ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                     : open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<std::string> text = file ? ReadAll(file.Get(), limit) : std::nullopt;
  if (!text) {
    const std::string name = standard ? "standard input" : Quoted(path);
    throw errno == EFBIG
        ? Failure(Exit::kUsage, name + " is longer than " + std::to_string(limit) + " bytes")
        : Failure(Exit::kFile, Cannot("read", name));
  }
  return *std::move(text);
}

void WarnIfOthersCanRead(const std::string& what, const std::string& path, Console& console) {
  struct stat status = {};
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    console.Warn("other users can read " + what + " in " + path + "; run: chmod 600 " + path);
  }
}

void RemoveLineBreak(std::string& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
}

// A field name, RFC 9110 section 5.1.
bool IsFieldName(const std::string& name) {
  static constexpr char kOthers[] = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || (c != '\0' && std::strchr(kOthers, c) != nullptr);
  });
}

// "" or what is wrong with a header line, without its value.
std::string HeaderProblem(const std::string& line) {
  if (line.find_first_of(LineEnds()) != std::string::npos) {
    return "a header line holds a line break or a zero byte";
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || !IsFieldName(line.substr(0, colon))) {
    return "a header line is not of the form 'Name: value': '" +
           Excerpt(line.substr(0, std::min(colon, line.find(' '))), 40) + "'";
  }
  if (colon + 1 == line.size()) {
    return "the header line '" + line + "' has no value; a blank behind it sends it empty";
  }
  return {};
}

// The secret of a header value, with a scheme such as "Bearer" and without.
void MaskHeader(const std::string& line, Console& console) {
  const std::string secret = SecretOfHeader(line);
  console.Mask(secret);
  console.Mask(secret.substr(secret.find(' ') + 1));
}

}  // namespace

std::string ReadBody(const Options& options, Console& console) {
  if (options.data) {
    return *options.data;
  }
  if (options.dataFile.empty()) {
    throw Failure(Exit::kUsage,
                  "nothing to send: give -d TEXT or --data-file FILE (- is standard input)");
  }
  std::string text = ReadFile(options.dataFile, std::string::npos);
  WarnIfOthersCanRead("the body", options.dataFile, console);
  return text;
}

LumJson::Value ReadDocument(const Options& options, Console& console) {
  LumJson::Value document;
  if (!document.Parse(ReadBody(options, console))) {
    const std::string where = options.data              ? "the text of -d"
                              : options.dataFile == "-" ? "standard input"
                                                        : options.dataFile;
    throw Failure(Exit::kUsage, where + " is no JSON document; nothing was sent");
  }
  return document;
}

std::vector<std::string> ReadHeaders(const Options& options, Console& console) {
  std::vector<std::string> lines;
  for (const std::string& given : options.headers) {
    if (given.empty() || given.front() != '@') {
      lines.push_back(given);
      if (const std::string name = given.substr(0, given.find(':'));
          NamesSecret(name) && HeaderProblem(given).empty()) {
        console.Warn("every user of this machine can read the value of '" + name +
                     "' while it stands on the command line; put the line into a file and give "
                     "-H @FILE");
      }
      continue;
    }
    const std::string path = given.substr(1);
    const std::size_t before = lines.size();
    std::istringstream text(ReadFile(path, kLongestSecret));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
    if (lines.size() == before) {
      throw Failure(Exit::kUsage, path + " holds no header line");
    }
    if (std::any_of(
            lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
            [](const std::string& line) { return NamesSecret(line.substr(0, line.find(':'))); })) {
      WarnIfOthersCanRead("the header lines", path, console);
    }
  }
  for (const std::string& line : lines) {
    const std::string problem = HeaderProblem(line);
    if (!problem.empty()) {
      throw Failure(Exit::kUsage, problem + "; nothing was sent");
    }
    MaskHeader(line, console);
  }
  return lines;
}

std::string ReadStart(const std::string& path, std::size_t limit) {
  std::string text(limit, '\0');
  std::ifstream file(path, std::ios::binary);
  file.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string ReadSecret(const std::string& what, const std::string& file, const char* variable,
                       Console& console) {
  std::string secret;
  std::string where = file;
  if (!file.empty()) {
    secret = ReadFile(file, kLongestSecret);
    WarnIfOthersCanRead(what, file, console);
    RemoveLineBreak(secret);
  } else if (variable != nullptr) {
    secret = Environment(variable);
    where = variable;
  }
  if (secret.find_first_of(LineEnds()) != std::string::npos) {
    throw Failure(Exit::kUsage,
                  what + " in " + where + " holds a line break or a zero byte; nothing was sent");
  }
  console.Mask(secret);
  return secret;
}

std::string ReadKeyPass(const Options& options, Console& console) {
  // What no pass phrase protects, permissions must. The two forms are those of PEM.
  const std::string key = ReadStart(options.key, kLongestSecret);
  if (key.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == std::string::npos &&
      key.find("Proc-Type: 4,ENCRYPTED") == std::string::npos) {
    WarnIfOthersCanRead("the private key, which has no pass phrase,", options.key, console);
  }
  std::string pass =
      ReadSecret("the key's pass phrase", options.passFile, kKeyPassVariable, console);
  if (pass.size() > kLongestKeyPass) {
    throw Failure(Exit::kUsage, "the key's pass phrase is longer than " +
                                    std::to_string(kLongestKeyPass) + " bytes");
  }
  return pass;
}

void MaskSecrets(const std::string& url, Console& console) {
  for (const std::string& secret : SecretsOfUrl(url)) {
    console.Mask(secret);
  }
}

void MaskSecrets(const LumJson::Value& document, Console& console) {
  console.Mask(document.ToStyledString(), "(the request document)");
  for (const LumJson::Member& member : document.Members()) {
    if (member.Item().IsString() && NamesSecret(member.Name())) {
      console.Mask(member.Item().AsString());
    }
  }
}

std::string ReadProblem(const std::string& path) {
  const std::string name = Quoted(path);
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) {
    return Cannot("read", name);
  }
  if (S_ISDIR(status.st_mode)) {
    return name + " is a directory; name a file";
  }
  // A pipe would wait for a writer; neither it nor a device has a size to announce.
  if (!S_ISREG(status.st_mode)) {
    return name + " is no regular file; copy what it gives into one";
  }
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return file ? "" : Cannot("read", name);
}

std::string WriteProblem(const std::string& path) {
  if (path.empty()) {
    return "the name of the file to write is empty";
  }
  if (path == "-") {
    return "a download goes into a file, not to standard output; './-' names a file '-'";
  }
  const std::string name = Quoted(path);
  struct stat status = {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      return name + " is a directory; name a file in it";
    }
    // The library would wait for a pipe's reader, whatever the time limit.
    if (!S_ISREG(status.st_mode)) {
      return name + " is a pipe or a device; name a regular file";
    }
    return access(path.c_str(), W_OK) == 0 ? "" : Cannot("write", name);
  }
  if (errno != ENOENT) {
    return Cannot("write", name);
  }
  const std::string parent = std::filesystem::path(path).parent_path();
  const std::string directory = parent.empty() ? "." : parent;
  return access(directory.c_str(), W_OK | X_OK) == 0
             ? ""
             : Cannot("write", name + ": its directory " + Quoted(directory));
}

void RequireReadable(const std::string& path, const std::string& option) {
  const std::string problem = ReadProblem(path);
  if (!problem.empty()) {
    throw Failure(Exit::kFile, (option.empty() ? "" : option + ": ") + problem);
  }
}
