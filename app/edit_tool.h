#pragma once
// `juicydig edit LEVEL [--script FILE] [--headless] ...`: the level editor, in a window or
// running a script of editor commands. argv holds the arguments after the word "edit".
// Exit codes: 0 done, 1 a command failed, 2 usage or unreadable level.
int RunEditTool(int argc, char** argv);
