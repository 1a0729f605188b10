// Lint of the project's JavaScript: the page (browser modules), the browser tests and the
// web benchmark (node, with callbacks that run in the page). Formatting is prettier's.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['**/node_modules/', 'build*/'] },
  js.configs.recommended,
  {
    rules: {
      eqeqeq: 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: ['web/page/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.browser, createVtx: 'readonly' },
    },
  },
  {
    // The one plain script: it says why the modules did not run.
    files: ['web/page/vtx-start.js'],
    languageOptions: { sourceType: 'script' },
  },
  {
    files: ['tests/web/**/*.mjs', 'bench/web/**/*.mjs', '*.mjs'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
  },
];
