/*
 * Holds the fixed table of the six shape kinds (name, number of sizes, whether a rotation is
 * drawn, draw step) and answers lookups into it by kind and by name. Circles and squares draw
 * straight onto the canvas, while the four polygon kinds all go through stampPolygon and differ
 * only in the kind they pass.
 */
#include <array>

#include "layers/circles.h"
#include "layers/picture.h"
#include "layers/polygons.h"
#include "layers/squares.h"

namespace fogloom {
namespace {

// Each instance turns stampPolygon into a two-argument draw step that fits the table's function
// slot, with the kind fixed at compile time.
template <ShapeKind Kind>
void drawPolygonLayer(const WorkImages& images, const LayerValues& values) {
    stampPolygon(images, Kind, values);
}

// Circles take 28 radii (6..33); every other kind 14 sizes (6..19). Only the polygon kinds
// draw a rotation.
constexpr std::array<ShapeRecipe, 6> Recipes = {{
    {ShapeKind::Circles, "circles", 28, false,
     [](const WorkImages& images, const LayerValues& v) { drawCircle(images.canvas(), v.cx, v.cy, v.s); }},
    {ShapeKind::Triangles, "triangles", 14, true, drawPolygonLayer<ShapeKind::Triangles>},
    {ShapeKind::Squares, "squares", 14, false,
     [](const WorkImages& images, const LayerValues& v) { drawSquare(images.canvas(), v.cx, v.cy, v.s); }},
    {ShapeKind::RotatedSquares, "rotated-squares", 14, true, drawPolygonLayer<ShapeKind::RotatedSquares>},
    {ShapeKind::Stars, "stars", 14, true, drawPolygonLayer<ShapeKind::Stars>},
    {ShapeKind::Hexagons, "hexagons", 14, true, drawPolygonLayer<ShapeKind::Hexagons>},
}};

}  // namespace

std::span<const ShapeRecipe> shapeRecipes() { return Recipes; }

const ShapeRecipe* recipeFor(ShapeKind kind) {
    // The kinds are numbered 1..6 as the menu items, and the table follows them.
    const int index = static_cast<int>(kind) - 1;
    // A kind outside 1..6, such as one valued 0, falls outside the table and gives nullptr instead
    // of reading past its end.
    if (index < 0 || index >= static_cast<int>(Recipes.size())) return nullptr;
    return &Recipes[static_cast<std::size_t>(index)];
}

std::optional<ShapeKind> shapeKindFromName(std::string_view name) {
    // The match is exact and case-sensitive: "Stars" finds nothing, while "stars" gives
    // ShapeKind::Stars.
    for (const ShapeRecipe& recipe : Recipes)
        if (recipe.name == name) return recipe.kind;
    return std::nullopt;
}

}  // namespace fogloom
