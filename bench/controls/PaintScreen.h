#pragma once

// Paints one screen of a table view scrolled to the middle of its rows, once per iteration.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>

inline void paintMidListScreen(benchmark::State& state, QTableView& view, int width, int height) {
    view.scrollTo(view.model()->index(view.model()->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
