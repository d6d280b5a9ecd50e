#pragma once

namespace content {

// The brawler's banner: the framework's banner rules show it in the menu (and in the levels,
// hidden on the rating and purchase scenes); the menu also gets an object "BannerPanel" whose
// 2-D box collider the banner lifecycle keeps over the banner. Called once by the build's set-up.
void WireBrawlerAds();

}  // namespace content
