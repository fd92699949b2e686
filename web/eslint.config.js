// The rules every page follows (README: "Rules every page follows"), checked by `npm test`.
import js from "@eslint/js";
import react from "eslint-plugin-react";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// Only the bridge itself and the typed layers over it (the generated client, the
// framework services) reach the native core's door.
const BRIDGE_MODULES = ["**/shared/bridge", "**/shared/bridge/*"];

// Attributes a user reads or hears; their texts come from the catalogue like any other.
const SPOKEN_ATTRIBUTES = /^(aria-label|aria-description|aria-placeholder|aria-valuetext|alt|title|placeholder)$/;

// Native and user text is rendered as text, never as markup.
const NO_MARKUP = [
  {
    selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]",
    message: "Render text as React text; never through innerHTML.",
  },
  {
    selector: "CallExpression[callee.property.name='insertAdjacentHTML']",
    message: "Render text as React text; never as markup.",
  },
];

// Components and hooks reach commands through useCommand and useAction, which drop an answer a
// newer call superseded and surface failures; a chain of their own would do neither.
const NO_CHAINS = {
  selector: "CallExpression[callee.type='MemberExpression'][callee.property.name=/^(then|catch|finally)$/]",
  message: "Call commands through useCommand or useAction (shared/hooks), or await them; never chain .then/.catch/.finally.",
};

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { react, "react-hooks": reactHooks },
    settings: { react: { version: "19.3" } },
    rules: {
      ...react.configs.flat.recommended.rules,
      ...react.configs.flat["jsx-runtime"].rules,
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // Native and user text is rendered as text, never as markup.
      "react/no-danger": "error",
      "no-restricted-syntax": ["error", ...NO_MARKUP],
    },
  },
  {
    // The pages: everything but the bridge and the typed layers the pages go through.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/shared/bridge/**", "src/shared/ipc/**", "src/shared/services/**", "src/**/*.test.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: BRIDGE_MODULES,
              message: "Pages reach the native core through the hooks and the generated client, never the bridge.",
            },
          ],
        },
      ],
      "no-restricted-properties": [
        "error",
        { property: "__MIRN_IPC__", message: "Pages never touch the bridge; use the hooks and the generated client." },
      ],
      "react/jsx-no-literals": ["error", { noStrings: true, ignoreProps: true, allowedStrings: ["mirn", "·", "•", "—", "…", "/", "%", ":", "(", ")"] }],
    },
  },
  {
    files: ["src/**/*.tsx"],
    ignores: ["src/shared/bridge/**", "src/shared/ipc/**", "src/shared/services/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: `JSXAttribute[name.name=${SPOKEN_ATTRIBUTES}] > Literal`,
          message: "Texts a user reads come from the catalogue: t(\"…\").",
        },
        ...NO_MARKUP,
        NO_CHAINS,
      ],
    },
  },
  {
    files: ["src/**/use*.ts"],
    ignores: ["src/shared/bridge/**", "src/shared/ipc/**", "src/shared/services/**"],
    rules: {
      "no-restricted-syntax": ["error", ...NO_MARKUP, NO_CHAINS],
    },
  },
);
