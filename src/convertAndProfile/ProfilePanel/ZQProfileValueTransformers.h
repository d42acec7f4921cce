#pragma once
// How the settings sheet shows profile values: frame rates with " fps", bitrates with " Kbps",
// and "keep origin" in the interface language. Each transformer is a pair of plain text
// functions (a list form for pop-up contents, a text form for one value with its reverse).

#include <QtCore/QString>
#include <QtCore/QStringList>

// "keep origin" in the interface language.
QString ZQLocalizedKeepOrigin();

namespace FPSValueTransformer {
// Exactly "keep origin" becomes its localized text; any other value gets " fps" appended.
QStringList transformedValue(const QStringList &values);
}

namespace FPSStringValueTransformer {
QString transformedValue(const QString &value);
// The localized "keep origin" gives "keep origin"; any other text loses its last 4 characters.
QString reverseTransformedValue(const QString &text);
}

namespace KBPSValueTransformer {
// A value that lower-cases to "keep origin" or begins with "Smart Match" becomes its localized
// text; any other value gets " Kbps" appended.
QStringList transformedValue(const QStringList &values);
}

namespace KBPSStringValueTransformer {
// A value beginning with "Smart Match" stays as it is; any other gets " Kbps" appended.
QString transformedValue(const QString &value);
// A text beginning with "Smart Match" stays as it is; any other loses its last 5 characters.
QString reverseTransformedValue(const QString &text);
}

namespace KeepOriginTransformer {
// Exactly "keep origin" becomes its localized text; other values stay as they are.
QStringList transformedValue(const QStringList &values);
}

namespace KeepOriginStringValueTransformer {
QString transformedValue(const QString &value);
// The localized "keep origin" gives "keep origin"; any other text stays as it is.
QString reverseTransformedValue(const QString &text);
}
