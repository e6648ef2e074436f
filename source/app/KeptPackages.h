#pragma once
// What the program tells about packages the service accepted whose rows are not in the local
// database yet (the package recorder keeps them beside the database until it takes them).

class QWidget;

namespace KeptPackages {

// At start, before any submission: the rows an earlier run kept go in. A file of kept rows that
// cannot be used is said, with why, and left as it is.
void recordAtStart();
// At a quit the user confirmed: rows still kept are named in the log and said in a box.
void tellOnQuit(QWidget *owner);

} // namespace KeptPackages
