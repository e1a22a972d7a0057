#pragma once

#include "platform/core/object_def.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioClip;

/// An image file (PNG or SVG) checked at load; the display rasterises it when first drawn.
struct ImageAsset
{
    std::string source;
    /// Full path of the file on disk.
    std::string file;
    /// Natural size in pixels (an SVG's declared width and height).
    int width = 0;
    int height = 0;
    /// True while an image that comes after the start (ContentLoader::ExpectLater) is on its
    /// way: nothing is drawn of it. Cleared once, on the game thread, when it arrives.
    mutable bool waiting = false;
};
using ImageRef = std::shared_ptr<const ImageAsset>;

/// A decoded sound clip.
struct ClipAsset
{
    std::string source;
    /// Null while a sound that comes after the start (ContentLoader::ExpectLater) is on its
    /// way; set once, when it arrives, for every holder of the asset.
    mutable std::shared_ptr<const AudioClip> clip;
};
using ClipRef = std::shared_ptr<const ClipAsset>;

/// A template: an object tree that World::Instantiate copies.
struct Prefab
{
    std::string source;
    ObjectDef root;
};
using TemplateRef = std::shared_ptr<const Prefab>;

/// A list of templates kept in its own file ({"templates": ["cars/hatch.json", ...]}), so that
/// every scene that names the file holds the same templates in the same order.
struct TemplateList
{
    std::string source;
    std::vector<TemplateRef> templates;
    /// Where the list names each template, for problems: "content/cars/cars.json:/templates/2".
    std::vector<std::string> places;
};

/// A shared friction material. Every collider that uses it follows a change of its friction,
/// contacts already touching included. Materials are loaded from small content files or made
/// at run time (PhysicsSystem::CreateMaterial).
struct PhysicsMaterial
{
    std::string source;
    float friction = 0.4f;
    float bounciness = 0.0f;
    /// The physics world's handle of the material, made when a collider first uses it.
    mutable std::uint32_t handle = 0;
};
using MaterialRef = std::shared_ptr<PhysicsMaterial>;

}
