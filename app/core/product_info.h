#pragma once

// What the login and presentation windows say about the product and its maker: the maker's name, web
// site and support address, the links to them and the product picture. UI thread only.

#include <QString>

class QLabel;
class QWidget;

namespace quendor {

inline const QString kMakerName = QStringLiteral("Quendor");
inline const QString kMakerSite = QStringLiteral("https://www.quendor.example");
inline const QString kMakerEmail = QStringLiteral("suporte@quendor.example");

// "Quendor 9.4 - Jan/2023": the product title and release (the data module's vCabecalho and
// vDataVersao).
QString ProductTitle();

// A label named `name` linking to the maker's site or, with `email` true, to the support address;
// clicking it opens the browser or the mail program.
QLabel* MakerLink(QWidget* parent, const QString& name, bool email);

// The product picture, drawn over the window's background.
QLabel* ProductPicture(QWidget* parent, const QString& name);

} // namespace quendor
