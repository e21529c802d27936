#pragma once

class QAbstractItemView;
class QLineEdit;

namespace stillwick {

// The keys between a search field and the list of what it finds: Down in the field goes into
// the list and stands on its first row, and Up on that row comes back to the field, as though
// the two were one column of rows.
namespace SearchKeys {

void join(QLineEdit *field, QAbstractItemView *results);

} // namespace SearchKeys
} // namespace stillwick
