// The name filters of the Open and Save dialogs, made from the format table.
#pragma once

#include <QStringList>

namespace mevix {

// Every format read first ("All models"), then each format (formats that
// share an Open group in one filter), then every file. The patterns come
// in both letter cases, as files come spelt either way.
QStringList OpenFilters();

// Every format written first, then each of them. A format whose extension
// is matched in any letter case also lists its upper-case pattern.
QStringList SaveFilters();

}  // namespace mevix
