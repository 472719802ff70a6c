#pragma once
// Printing through the print dialog into a PDF file, and the file read
// back with the poppler tools: the text of each page, the page sizes, and a
// page rendered without its text.
#include <QDialogButtonBox>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QStringList>

#include <functional>

class TPrintDialogEx;

namespace printtest {

// Runs the print command with the program's printer writing the PDF file;
// act answers the dialog (and presses one of its buttons).
void printThroughDialog(const QString& pdf, const std::function<void()>& command,
                        const std::function<void(TPrintDialogEx*)>& act);
void press(QDialog* d, QDialogButtonBox::ButtonRole role);

// The text of each page (pdftotext).
QStringList pageTexts(const QString& pdf);
// The words of all pages, split at white space.
QStringList words(const QString& pdf);
// The size of each page in points (pdfinfo).
QList<QSizeF> pageSizes(const QString& pdf);

// The page (from 1) rendered in grey at the given resolution, with the
// boxes of its words (pdftotext -bbox) painted pure red: what is left are
// the lines and fills, whose places do not depend on the machine's fonts.
QImage pageWithoutText(const QString& pdf, int page, int dpi);

// The share of the pixels that neither image paints red whose grey differs
// by more than a quarter; 1 when the sizes differ.
double differingShare(const QImage& reference, const QImage& page);

// The number of pixels of about this colour (the page rendered in colour).
int pixelsOfColor(const QString& pdf, int page, int dpi, QColor color);

}  // namespace printtest
