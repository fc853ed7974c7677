// Not a test: prints what a preview load costs for each kind but images (the
// card loads in the frame of the pointer move), and what one viewer frame on
// a 1 MiB text costs (lines found, tokenized, laid out and recorded; glyphs
// are not rasterised here: the chrome text table is the plain one).
//   preview_bench [FIXTURE_FOLDER]   (the ui tests' generated fixtures, for SQLite and WAV)
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include "ui/preview_load.h"
#include "ui/preview_draw.h"
#include "ui/viewer_draw.h"
#include "qor_core/draw/draw.h"

namespace {

// Set once in main, before the first write_file call. The generated inputs live under it, and the
// last command in main removes it whole.
std::string temp_folder;

std::string write_file(const std::string &name, const std::string &bytes) {
  std::string path = temp_folder + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// A steady clock, so a change of the system time during a run cannot give a negative or inflated
// interval.
f64 now_ms() { return std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Median and worst of `runs` calls.
template <typename F> void measure(const char *name, int runs, F f) {
  // `runs` must be at least 1, since the report reads times.back(). After the sort the worst time
  // is last and the median is at size / 2: for 50 runs that is index 25, the upper of the two
  // middle values.
  std::vector<f64> times;
  for (int i = 0; i < runs; i += 1) {
    f64 start = now_ms();
    f();
    times.push_back(now_ms() - start);
  }
  std::sort(times.begin(), times.end());
  printf("%-44s median %7.3f ms   worst %7.3f ms\n", name, times[times.size() / 2], times.back());
}

std::string le32(u32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

}  // namespace

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in place
  // and returns the same buffer.
  char pattern[] = "/tmp/velto_preview_bench_XXXXXX";
  temp_folder = mkdtemp(pattern);
  std::string fixtures = argc > 1 ? argv[1] : "";
  // One zeroed state serves every load below, so after the first run each load starts from the
  // rows of the one before it.
  PreviewState *p = (PreviewState *)calloc(1, sizeof(PreviewState));

  std::string source;
  // A line is 47 bytes plus its number twice, which makes 1117780 bytes for 20000 lines. That is
  // enough for substr to return a full 1 MiB, with the last line cut partway.
  for (int i = 0; i < 20000; i += 1) source += "static int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ", \"text\"); // note\n";
  std::string text = write_file("big.c", source.substr(0, 1 << 20));
  std::string small_text;
  for (int i = 0; i < 200; i += 1) small_text += "int line_" + std::to_string(i) + " = " + std::to_string(i) + "; // line\n";
  std::string small = write_file("main.c", small_text);
  std::string csv;
  for (int i = 0; i < 300; i += 1) csv += std::to_string(i) + ";\"name " + std::to_string(i) + "\";3.25;a longer cell of text here\n";
  std::string table = write_file("data.csv", csv);
  std::string pe(4096, '\0');
  // The least a PE needs: "MZ", the offset 0x80 stored at 0x3C, and there the signature followed
  // by machine 0x8664 in little-endian order. The copy gives its length, 6, because the signature
  // holds NUL bytes.
  pe[0] = 'M', pe[1] = 'Z';
  memcpy(&pe[0x3C], le32(0x80).data(), 4);
  memcpy(&pe[0x80], "PE\0\0\x64\x86", 6);
  std::string binary = write_file("app.exe", pe);
  std::string obj;
  for (int i = 0; i < 10000; i += 1) obj += "v " + std::to_string(i % 97) + " " + std::to_string(i % 89) + " " + std::to_string(i % 83) + "\n";
  // OBJ vertex numbers start at 1. Each face takes three new vertices, so the last one is 9997
  // 9998 9999 and there are 3333 faces.
  for (int i = 1; i + 2 <= 10000; i += 3) obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
  std::string model = write_file("mesh.obj", obj);
  // A binary STL is an 80-byte header, a 32-bit triangle count, then 50 bytes a triangle: twelve
  // floats (48 bytes) and two attribute bytes, left zero here. The count must match the 2000
  // records appended below.
  std::string stl(84, '\0');
  memcpy(&stl[80], le32(2000).data(), 4);
  for (int t = 0; t < 2000; t += 1) {
    std::string record(50, '\0');
    for (int k = 0; k < 12; k += 1) {
      f32 v = (f32)((t * 7 + k) % 100);
      memcpy(&record[k * 4], &v, 4);
    }
    stl += record;
  }
  std::string stl_path = write_file("part.stl", stl);
  std::string folder = temp_folder + "/folder";
  mkdir(folder.c_str(), 0755);
  for (int i = 0; i < 600; i += 1) {
    FILE *f = fopen((folder + "/entry_" + std::to_string(i) + ".txt").c_str(), "wb");
    fclose(f);
  }

  printf("preview loads (one card each; images decode on a worker and are not counted)\n");
  measure("text, 200 lines (.c)", 50, [&] { preview_load_text(p, small.c_str(), ".c", 120); });
  measure("text, 1 MiB (.c, the first 384 rows)", 50, [&] { preview_load_text(p, text.c_str(), ".c", 0); });
  measure("table, 300 lines (.csv)", 50, [&] { preview_load_table(p, table.c_str(), ".csv"); });
  measure("binary, 4 KiB PE (.exe)", 50, [&] { preview_load_binary(p, binary.c_str(), ".exe"); });
  measure("folder, 600 entries", 50, [&] { preview_load_folder(p, folder.c_str()); });
  measure("3D model, OBJ of 10000 vertices", 20, [&] { preview_load_model3d(p, model.c_str(), ".obj"); });
  measure("3D model, binary STL of 2000 triangles", 50, [&] { preview_load_model3d(p, stl_path.c_str(), ".stl"); });
  // The worst a model can cost: the read stops after 32 MiB of a 40 MiB OBJ.
  {
    std::string chunk;
    for (int i = 0; i < 4096; i += 1) chunk += "v 1.5 2.5 3.5\nf 1 2 3\n";
    std::string huge = temp_folder + "/huge.obj";
    FILE *f = fopen(huge.c_str(), "wb");
    // A chunk is 4096 pairs of 22 bytes, 90112 bytes, so the file ends a little over 40 MiB. When
    // the file could not be opened, `f &&` ends the loop at once.
    for (u64 written = 0; f && written < (40ull << 20);) written += fwrite(chunk.data(), 1, chunk.size(), f);
    if (f) fclose(f);
    measure("3D model, OBJ of 40 MiB (read to 32 MiB)", 5, [&] { preview_load_model3d(p, huge.c_str(), ".obj"); });
  }
  if (!fixtures.empty()) {
    std::string db = fixtures + "/rollback.db", wav = fixtures + "/stereo.wav";
    measure("SQLite database", 50, [&] { preview_load_sqlite(p, db.c_str()); });
    measure("media, WAV", 50, [&] { preview_load_media(p, wav.c_str(), ".wav"); });
  }

  // One viewer frame on the 1 MiB text, scrolled to its middle, at scale 1 in a 1380 x 850 window.
  ViewerState *v = (ViewerState *)calloc(1, sizeof(ViewerState));
  viewer_init(v);
  viewer_open(v, text.c_str(), FileKind_Text);
  // Position and target are set together so that both springs are at rest: the frames are measured
  // fully opaque and at full size, not partway through the opening animation.
  v->opacity.position = v->opacity.target = 1;
  v->appear_zoom.position = v->appear_zoom.target = 1;
  Theme theme;
  theme_init_gruvbox_dark(&theme);
  printf("viewer frame on %llu bytes (%u lines)\n", (unsigned long long)v->length, viewer_line_count(v));
  for (f32 line : {0.f, 9000.f, 19000.f}) {
    v->scroll_position = v->scroll_target = line;
    // Caret and anchor share one offset, three lines below the top row, so nothing is selected
    // while the frame is measured.
    v->caret = v->anchor = viewer_line_offset(v, (u32)line + 3);
    char name[64];
    snprintf(name, sizeof(name), "viewer_draw at line %.0f", line);
    measure(name, 200, [&] {
      // Each run starts its own frame and bucket, so draw commands do not pile up over the 200
      // runs. The push and the pop must stay paired.
      draw_frame_start_tag(0, 0);
      DrawBucket *bucket = draw_bucket_new();
      draw_bucket_push(bucket);
      viewer_draw(v, RectF32{0, 0, 1380, 850}, 1, &theme, PreviewFonts{});
      draw_bucket_pop();
    });
  }
  viewer_release(v);
  // The text is reached through v, so it is freed before v itself.
  free(v->text);
  free(v);
  free(p);
  std::string cmd = "rm -rf '" + temp_folder + "'";
  (void)!system(cmd.c_str());
  return 0;
}
