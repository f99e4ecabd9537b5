#pragma once

#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// Pieces the administrator pages share: their background and heading, a field with its label (the
// label's text is the field's accessible name), the red notes and the way back.
namespace ui {

void PaintPageBackground(QWidget& page);
QLabel* PageHeading(const QString& title, QWidget* parent);

// A label for `field`, set as its buddy; the field takes the label's text (without the colon) as its
// accessible name.
QLabel* Labelled(const QString& text, QWidget* field, QWidget* parent);
// The label in column 0 and its buddy in column 1 of `row`.
void AddRow(QGridLayout& grid, int row, QLabel* label);

// A red note, hidden until something shows it.
QLabel* Note(const QString& text, const char* objectName, QWidget* parent);

// "返回": closes the page.
QPushButton* BackButton(const char* objectName, QWidget* parent);

} // namespace ui
