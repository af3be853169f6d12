#include "editor/DeepPanel.h"

#include "plugin/PluginProcessor.h"

DeepPanel::DeepPanel (TorvoProcessor& p) : processor (p) {}

DeepPanel::~DeepPanel() = default;

void DeepPanel::show (int index)
{
    page = index;
    statusLabel = nullptr;
    repaint();
}
