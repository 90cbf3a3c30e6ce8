// The two meshes that makemeshes builds.
#pragma once
#include "builder.h"

void buildSpinMesh(MeshBuilder& mesh);
void buildFlyMesh(MeshBuilder& mesh);
