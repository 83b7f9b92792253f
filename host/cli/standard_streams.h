// The document a command works on: the file its line names, or for "-" standard input, which the
// module (reading only files) is handed as a private file of the command's own.
#pragma once

#include <memory>
#include <string>

namespace cli {

// The operand that stands for standard input (and, for an export, standard output).
inline constexpr char standard_stream_operand[] = "-";

class command_document {
public:
    // For "-": standard input copied into a new file, readable and writable by this user only,
    // in a new directory only this user may write in. Null, with `error` set, when standard
    // input is a terminal or cannot be read, or the copy cannot be made. Any other operand is
    // the file it names, untouched.
    static std::unique_ptr<command_document> open(const std::string& operand, std::string& error);
    ~command_document();
    command_document(const command_document&) = delete;
    command_document& operator=(const command_document&) = delete;

    // What the module and the check open (UTF-8).
    const std::string& path() const { return path_; }
    // What findings, reports and messages call it: the operand, or "<stdin>".
    const std::string& name() const { return name_; }
    bool from_standard_input() const { return copy_ != nullptr; }
    // What the command line gave for it: the file's name, or "-".
    std::string operand() const { return copy_ ? standard_stream_operand : name_; }

    // The file as it is now onto standard output, for an export into "-". False, with `error`
    // set, when it cannot be read or written out.
    bool write_to_standard_output(std::string& error) const;

private:
    struct private_copy;  // the directory and file, as each system keeps them
    command_document() = default;

    std::string path_;
    std::string name_;
    std::unique_ptr<private_copy> copy_;
};

}  // namespace cli
