#pragma once

#include <QString>

// Makes an HTML fragment from the service safe for a rich-text view:
// paragraphs, line breaks, emphasis, lists, headings, links and pictures
// are kept; scripts, styles, frames and every other attribute are dropped.
// A link keeps only an http or https address (else its text stays, without
// the link); a picture keeps only an http or https address and is loaded
// through the program's picture cache ("image://net/fit/..."), no wider than
// maxImageWidth. Nothing in the result names a local file.
namespace HtmlFragment {
QString sanitize(const QString &html, int maxImageWidth);
// Plain text for a rich-text view: escaped, line breaks kept.
QString fromPlainText(const QString &text);
// An http or https address with a host.
bool isWebAddress(const QString &text);
}  // namespace HtmlFragment
