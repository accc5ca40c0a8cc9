#pragma once
// `juicydig level ...`: tools for the people who make levels.
//   level create-circle FILE NODE   lays the gate ring into the edge collider of NODE (a path of
//                                   names from the file's top node, "Level 11/Fluid/Held/Gate"):
//                                   the NumEdges of the node's TestCollision, on a circle of
//                                   radius 2.4, and writes the file back
// argv holds the arguments after the word "level". Exit codes: 0 done, 1 failed, 2 usage.
#include <iosfwd>

int RunLevelTool(int argc, char** argv, std::ostream& out, std::ostream& err);
