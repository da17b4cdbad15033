// Keeps the toolkit from loading a GL driver the station never uses.
//
// The station draws everything with the toolkit's 2-D drawing and opens no GL context.
// Yet GDK, when it opens the X display, loads the GL driver only to pick visuals suited
// to GL; on a machine without a GPU that driver is a software rasteriser with its own
// compiler and threads, some 50 MB resident for nothing. GDK_GL=disable skips that
// probe. It is set only around the toolkit's start (a GDK_GL the user set is left as it
// is) and taken away as soon as the display is open, so the programs the station starts
// (the tools, the browser, console applications) inherit the environment the station got.
//
// Main thread, before and right after the toolkit starts.
#pragma once

class ToolkitGlProbeOff {
 public:
  // Sets GDK_GL=disable unless the environment already names GDK_GL.
  ToolkitGlProbeOff();
  // Takes GDK_GL away again if it was ours (idempotent).
  void Restore();
  ~ToolkitGlProbeOff() { Restore(); }
  ToolkitGlProbeOff(const ToolkitGlProbeOff&) = delete;
  ToolkitGlProbeOff& operator=(const ToolkitGlProbeOff&) = delete;

 private:
  bool ours_ = false;
};
