#pragma once
// What the phrase manager and the phrase picker share: a grid of phrase texts that follows the
// current row of a PhraseBook, turns the wheel into arrow keys and makes the first row current
// after each load.

class PhraseBook;
class QTableView;

namespace PhraseGrid {
void attach(QTableView *grid, PhraseBook *book);
}
