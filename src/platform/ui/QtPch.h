#pragma once

// The Qt headers that nearly every user-interface source includes, compiled once per target.
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
