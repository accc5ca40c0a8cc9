#pragma once
// `juicydig save ...`: tools for the people who look after save files.
//   save print FILE       the record in FILE as JSON, member names as keys; exit 1 when unreadable
//   save write JSON OUT   a save file at OUT from the record in the JSON file
// argv holds the arguments after the word "save". Exit codes: 0 done, 1 failed, 2 usage.
#include <iosfwd>

int RunSaveTool(int argc, char** argv);
int RunSaveTool(int argc, char** argv, std::ostream& out, std::ostream& err);
