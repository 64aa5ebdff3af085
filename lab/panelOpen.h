#pragma once
// The panel's tab for opening a model while the lab runs: the place it goes (the cubes, the
// pyramids or the floor), its path relative to the working folder, the folder's model files and
// this run's recent ones to pick from, and the latest open's line. Opening hands the path to
// labModels() (lab/modelOpen.h), which reads it as --cube reads one.

// One tab of a tab bar of the panel's, between its BeginTabBar and EndTabBar.
void panelOpenTab();

// The O key: the tab is shown and its path field takes the keyboard in the next panel frames.
void panelOpenFocus();
// True from then until the field lets the keyboard go: the keys typed are for it, not the lab.
// (ImGui's own word on text input is made when a frame starts, so it says so a frame late.)
bool panelOpenWantsKeys();
