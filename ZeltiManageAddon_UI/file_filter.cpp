/*
 * Turns a NUL-separated resource filter into Qt name filters, read as description and pattern
 * pairs; an empty description or an empty pattern list drops the pair.
 */
#include "ZeltiManageAddon_UI/file_filter.h"

QStringList qt_name_filters(const QString& resource_filter) {
    const QStringList pieces = resource_filter.split(QChar(u'\0'));
    QStringList filters;
    // "PDF Files (*.PDF)", NUL, "*.pdf", NUL splits into three pieces, and the trailing empty one
    // is never a description.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QStringList patterns = pieces[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (pieces[i].isEmpty() || patterns.isEmpty())
            continue;
        filters << pieces[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}
