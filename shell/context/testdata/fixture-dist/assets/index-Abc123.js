import "./vendor-Def456.js";
console.log("velmora");
