// Lints the browser client's modules (scripts/format --check runs it).
import js from "@eslint/js";
import globals from "globals";

export default [
  { files: ["*.js"], ...js.configs.recommended },
  {
    files: ["*.js"],
    languageOptions: { sourceType: "module", globals: globals.browser },
  },
];
