// A band run: the steps in which it differs from a run of the whole picture.
#include "run/band_run.h"

#include <string>

#include "output/band_file.h"

namespace morvante {

void refuseBandPastLastRow(RunServices& run, RowBand band, std::uint32_t rows) {
    if (band.first + band.count <= rows)
        return;
    // The console's "Parsing " line is ended, so the reason stands on a line of its own.
    failRun(run, kLineEnd, kExitUsage,
            "-r" + std::to_string(band.first) + ":" + std::to_string(band.count),
            "goes past the last row: the picture has " + std::to_string(rows) + " rows, 0 to " +
                std::to_string(rows - 1));
}

RenderResult renderBand(const Scene& scene, IoBuffer& out, const TraceSettings& tracing,
                        RowBand band, std::uint64_t sceneChecksum, std::uint64_t switchesChecksum,
                        RowObserver observer) {
    BandHeader header;
    header.width = static_cast<std::uint16_t>(scene.view.columns);
    header.height = static_cast<std::uint16_t>(scene.view.rows);
    header.firstRow = static_cast<std::uint16_t>(band.first);
    header.rowCount = static_cast<std::uint16_t>(band.count);
    header.sceneChecksum = sceneChecksum;
    header.switchesChecksum = switchesChecksum;
    writeBandHeader(out, header);
    return renderRows(scene, out, {band.first, band.count}, tracing, observer);
}

}  // namespace morvante
