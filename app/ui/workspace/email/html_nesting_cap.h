#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace app {

// The HTML parser takes time quadratic in nesting depth, so a message body is passed through this
// linear pre-scan first. It follows the HTML tree rules closely enough to count, never fewer than
// the parser will have, the elements open at each tag, and drops start tags (and their end tags)
// that would open more than maxOpen; their text stays. On the way it makes the markup simpler for
// the parser without changing what a reader is shown: comments are dropped, script content is
// dropped, raw text cannot hide tags, and SVG and MathML become plain elements (the SVG hidden),
// so the parser never switches namespace.
QByteArray capHtmlNesting(QByteArrayView html, int maxOpen = 100);

} // namespace app
