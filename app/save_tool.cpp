/*
 * Converts a save record between its encoded file form and JSON text. Printing decodes the file
 * and dumps JSON to the output stream; writing parses JSON, builds the record, encodes it and
 * replaces the output file last. A failing step puts its message on the error stream and returns
 * 1, so bad input leaves the output file untouched. The shorter entry point binds the standard
 * streams to the one that does the work.
 */
#include "save_tool.h"

#include <engine/serialization/file_io.h>

#include <game/core/game_data_file.h>
#include <game/core/game_data_json.h>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Usage(std::ostream& err) {
    err << "usage: juicydig save print FILE\n"
           "       juicydig save write JSON OUT\n";
    return 2;
}

int Print(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!jd::ReadWholeFile(file, bytes, error)) {
        err << error << "\n";
        return 1;
    }
    auto data = game::DecodeGameData(bytes, error);
    if (!data) {
        err << file << ": " << error << "\n";
        return 1;
    }
    out << game::GameDataToJson(*data).dump(2) << "\n";
    return 0;
}

int Write(const std::string& jsonFile, const std::string& outFile, std::ostream& err) {
    std::vector<uint8_t> text;
    std::string error;
    if (!jd::ReadWholeFile(jsonFile, text, error)) {
        err << error << "\n";
        return 1;
    }
    // The view carries an explicit length because the bytes have no terminator, and it borrows the
    // buffer, so text must outlive the parse.
    auto json = game::ParseSaveJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), error);
    if (!json) {
        err << jsonFile << ": " << error << "\n";
        return 1;
    }
    auto data = game::GameDataFromJson(*json, error);
    if (!data) {
        err << jsonFile << ": " << error << "\n";
        return 1;
    }
    // What the game could not read back is not written: it would be set aside on the next start.
    const std::vector<uint8_t> bytes = game::EncodeGameData(*data);
    // Only success counts here; the decoded copy is dropped, and the very bytes tested are the
    // ones written below.
    if (!game::DecodeGameData(bytes, error)) {
        err << jsonFile << ": the record would not read back: " << error << "\n";
        return 1;
    }
    // This is a warning only: the file is still written and the exit code does not change.
    if (data->level < 0)
        err << jsonFile << ": warning: 'level' is negative (" << data->level
            << "); the game takes it as a level past the end of its catalogue\n";
    if (!jd::ReplaceFileDurably(outFile, bytes, error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunSaveTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
    if (argc < 1) return Usage(err);
    const std::string command = argv[0];
    // argc includes the command word, so print needs 2 and write 3; other counts fall through to
    // the usage text.
    if (command == "print" && argc == 2) return Print(argv[1], out, err);
    if (command == "write" && argc == 3) return Write(argv[1], argv[2], err);
    return Usage(err);
}

int RunSaveTool(int argc, char** argv) {
    return RunSaveTool(argc, argv, std::cout, std::cerr);
}
