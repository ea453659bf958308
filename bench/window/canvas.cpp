// What one frame of the window's world canvas costs, in the thread's own
// processor time (a busy machine's waits do not count): the median of 31
// frames of a moving canvas at the window's size, and of one evaluation of
// the mesh it is blended from.
//   canvas-bench
#include <QGuiApplication>
#include <cstdio>
#include <vector>

#include "frame_times.h"
#include "ui/design/world_canvas.h"

int main(int argc, char** argv) {
  using namespace sorvel::design;
  QGuiApplication application(argc, argv);
  std::vector<double> frames, meshes;
  QImage frame;
  for (int i = 0; i < 31; ++i) {
    // The phase moves as it does on the canvas's ticks.
    const double phi = meshPhase(1000 + i / 10.0);
    double start = sorvel::bench::cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    drawWorldCanvas(frame, WorldPalette::tuneup, WorldPalette::tuneup, 1, phi, QSizeF(1180, 760), 1, true, true);
    frames.push_back(sorvel::bench::cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - start);
    start = sorvel::bench::cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    meshLayer(WorldPalette::tuneup, i * 0.01, QSizeF(1180, 760));
    meshes.push_back(sorvel::bench::cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - start);
  }
  std::printf("world canvas 1180x760: %.2f ms per frame; one mesh evaluation %.2f ms\n", sorvel::bench::median(frames),
              sorvel::bench::median(meshes));
  return 0;
}
