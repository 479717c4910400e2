#pragma once

#include <QString>
#include <QTextDocument>

namespace app {

// A tooltip that shows text from the service or the user as it is: Qt reads anything that looks
// like markup in a tooltip as rich text, so such text is turned into escaped rich text first.
inline QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace app
