// velmora_asset_pack: packs a built web client into generated source that
// embeds it as this executable's asset store.
//   velmora_asset_pack --dist DIR --out DIR --name NAME --function FN [--seed N] [--quality Q] [--cache DIR]
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "context/pack/asset_pack.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> args{{"--seed", "0"}, {"--quality", "11"}, {"--cache", ""}};
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--dist", "--out", "--name", "--function"}) {
    if (!args.contains(required)) {
      std::cerr << "velmora_asset_pack: missing " << required << "\n";
      return 2;
    }
  }
  try {
    velmora::pack::PackOptions options;
    options.seed = std::stoull(args["--seed"], nullptr, 0);
    options.quality = std::stoi(args["--quality"]);
    const auto files = velmora::pack::collectFiles(args["--dist"]);
    if (files.empty()) throw std::runtime_error("the web client build at " + args["--dist"] + " is empty");
    const auto pack = velmora::pack::buildAssetPack(files, options, args["--cache"]);
    velmora::pack::writeAssetPack(pack, args["--out"], args["--name"], args["--function"]);
  } catch (const std::exception& error) {
    std::cerr << "velmora_asset_pack: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
